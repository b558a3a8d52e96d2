/*
 * Encrypts and decrypts whole blocks with AES in CBC mode through nettle. Both directions share
 * one routine, which checks the lengths, picks AES-128 or AES-256 by key size, expands the key for
 * the wanted direction and runs the chain. No padding is added or removed, so the output is as
 * long as the input.
 */
#include "platform/crypto/Aes.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <cstring>
#include <type_traits>

#include "platform/sys/SysUtils.h"

namespace qel {

namespace {

void CheckLengths(std::string_view key, std::string_view data) {
    Assert(key.size() == 16 || key.size() == 32, "AES keys have 16 or 32 bytes");
    Assert(data.size() % AES_BLOCK_SIZE == 0, "AES-CBC data is a whole number of blocks");
}

// The block functions in the form the CBC mode calls them.
void Encrypt128(const void* ctx, size_t n, uint8_t* dst, const uint8_t* src) {
    // The context arrives as an untyped pointer, so the cast holds only when the function chosen
    // matches the context's key size.
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), n, dst, src);
}
void Encrypt256(const void* ctx, size_t n, uint8_t* dst, const uint8_t* src) {
    aes256_encrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}
void Decrypt128(const void* ctx, size_t n, uint8_t* dst, const uint8_t* src) {
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), n, dst, src);
}
void Decrypt256(const void* ctx, size_t n, uint8_t* dst, const uint8_t* src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), n, dst, src);
}

const uint8_t* U8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Runs CBC over data with a keyed context, then wipes the context.
template <class Ctx>
void RunCbc(Ctx& ctx, bool encrypt, TAesBlock chain, std::string_view data, uint8_t* dst) {
    // chain is a by-value copy because nettle overwrites the IV with the last ciphertext block;
    // the caller's iv stays unchanged.
    if (encrypt) {
        cbc_encrypt(&ctx, std::is_same_v<Ctx, aes128_ctx> ? Encrypt128 : Encrypt256, AES_BLOCK_SIZE, chain.data(),
                    data.size(), dst, U8(data));
    } else {
        cbc_decrypt(&ctx, std::is_same_v<Ctx, aes128_ctx> ? Decrypt128 : Decrypt256, AES_BLOCK_SIZE, chain.data(),
                    data.size(), dst, U8(data));
    }
    // The context holds the expanded key, and a plain memset of an object about to die could be
    // optimised away.
    explicit_bzero(&ctx, sizeof ctx);
}

std::string Cbc(std::string_view key, const TAesBlock& iv, std::string_view data, bool encrypt) {
    CheckLengths(key, data);
    std::string out(data.size(), '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (key.size() == 16) {
        aes128_ctx ctx;
        // Decryption uses a different key schedule, so the setup here must match the direction
        // given to RunCbc.
        if (encrypt)
            aes128_set_encrypt_key(&ctx, U8(key));
        else
            aes128_set_decrypt_key(&ctx, U8(key));
        RunCbc(ctx, encrypt, iv, data, dst);
    } else {
        aes256_ctx ctx;
        if (encrypt)
            aes256_set_encrypt_key(&ctx, U8(key));
        else
            aes256_set_decrypt_key(&ctx, U8(key));
        RunCbc(ctx, encrypt, iv, data, dst);
    }
    return out;
}

}  // namespace

std::string AesCbcEncrypt(std::string_view key, const TAesBlock& iv, std::string_view data) {
    return Cbc(key, iv, data, true);
}

std::string AesCbcDecrypt(std::string_view key, const TAesBlock& iv, std::string_view data) {
    return Cbc(key, iv, data, false);
}

}  // namespace qel

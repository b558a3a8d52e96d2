// A low folder's function; it needs only the C library.
#include <cstring>

int LowValue(const char* s) { return int(std::strlen(s)); }

// A low folder's class.
struct TLowClass {
    int Size();
    int Twice();
};

int TLowClass::Size() { return 1; }

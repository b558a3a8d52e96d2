// A high folder defining a member of the low folder's class: every call runs
// downward, yet the class lives in two folders.
struct TLowClass {
    int Size();
    int Twice();
};

int TLowClass::Twice() { return 2 * Size(); }

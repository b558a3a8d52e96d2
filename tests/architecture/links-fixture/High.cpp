// A high folder's function, built on the low folder's.
int LowValue(const char* s);

int HighValue() { return LowValue("high") + 1; }

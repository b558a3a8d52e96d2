// A low folder's function that calls up into the high folder.
int HighValue();

int LowTwice() { return 2 * HighValue(); }

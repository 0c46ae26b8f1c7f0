/* Loads and offers nothing. */
int velkEmptyCudaStub(void) { return 0; }

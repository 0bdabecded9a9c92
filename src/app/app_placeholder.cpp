// Returns a constant 0, takes no input and touches no state.
int quiloraAppPlaceholder() { return 0; }

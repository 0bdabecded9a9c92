// Returns the constant 0; it takes no input and touches no state.
int quiloraScalePlaceholder() { return 0; }

// Returns 0 on every call and touches no state.
int quiloraTelemetryPlaceholder() { return 0; }

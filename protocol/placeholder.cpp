// Takes no input, changes no state and returns 0.
int quillonPlaceholder() { return 0; }

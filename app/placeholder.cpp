// Defines a single function that takes nothing and returns 0.
int quillonAppPlaceholder() { return 0; }

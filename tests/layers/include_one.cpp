// Compiled, never linked, by the layers.* tests: VELMORA_HEADER is one header, reached with the
// include paths of one library.
#include VELMORA_HEADER

/* The stb_truetype implementation, compiled once here with warnings off
   (third-party code). */
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

// The one compiled copy of stb_image_write (Debian's libstb-dev, header
// only); every other file sees its declarations alone. Without its stdio
// functions: the command writes pictures only through its OutputFile.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

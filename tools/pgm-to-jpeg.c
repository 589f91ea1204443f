/* Encodes an 8-bit binary PGM (P5) as a baseline greyscale JPEG with libjpeg.
 * Used by tools/make-logo; usage: pgm-to-jpeg IN.pgm OUT.jpg QUALITY */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s IN.pgm OUT.jpg QUALITY\n", argv[0]);
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  int width = 0, height = 0, maxval = 0;
  if (fscanf(in, "P5 %d %d %d", &width, &height, &maxval) != 3 || maxval != 255 ||
      fgetc(in) == EOF || width <= 0 || height <= 0) {
    fprintf(stderr, "%s: not an 8-bit binary PGM\n", argv[1]);
    return 1;
  }
  unsigned char* pixels = malloc((size_t)width * (size_t)height);
  if (!pixels || fread(pixels, 1, (size_t)width * (size_t)height, in) != (size_t)width * (size_t)height) {
    fprintf(stderr, "%s: short pixel data\n", argv[1]);
    return 1;
  }
  fclose(in);

  FILE* out = fopen(argv[2], "wb");
  if (!out) {
    perror(argv[2]);
    return 1;
  }
  struct jpeg_compress_struct cinfo;
  struct jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = (JDIMENSION)width;
  cinfo.image_height = (JDIMENSION)height;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, atoi(argv[3]), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pixels + (size_t)cinfo.next_scanline * (size_t)width;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  fclose(out);
  free(pixels);
  return 0;
}

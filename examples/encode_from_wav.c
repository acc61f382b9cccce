/* Encodes a WAV file (PCM, 1 or 2 channels of 8, 16 or 24 bits) into an
   APE file that decodes back to it byte for byte: its header and the bytes
   after its audio are stored too.

     encode_from_wav song.wav song.ape [LEVEL]

   LEVEL is 1000 (fast) to 5000 (insane), 2000 when not given. */
#include <ape/ape.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static unsigned le16(const unsigned char *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

/* The whole file in memory. */
static unsigned char *read_file(const char *path, size_t *size) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) return NULL;
  size_t capacity = 1 << 20, used = 0;
  unsigned char *data = malloc(capacity);
  while (data != NULL) {
    used += fread(data + used, 1, capacity - used, in);
    if (used < capacity) break;
    unsigned char *more = realloc(data, capacity *= 2);
    if (more == NULL) free(data);
    data = more;
  }
  if (ferror(in)) {
    free(data);
    data = NULL;
  }
  fclose(in);
  *size = used;
  return data;
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s INPUT.wav OUTPUT.ape [LEVEL]\n", argv[0]);
    return 1;
  }
  size_t size = 0;
  unsigned char *wav = read_file(argv[1], &size);
  if (wav == NULL) {
    perror(argv[1]);
    return 1;
  }
  /* The RIFF chunks up to "data": its format and where the audio lies. */
  ape_encoder_format format;
  memset(&format, 0, sizeof format);
  format.compression_level = argc == 4 ? (unsigned)atoi(argv[3]) : 2000;
  size_t at = 12, data = 0, data_bytes = 0;
  int have_format = 0;
  if (size < 12 || memcmp(wav, "RIFF", 4) != 0 || memcmp(wav + 8, "WAVE", 4) != 0) at = size;
  while (at + 8 <= size) {
    uint32_t bytes = le32(wav + at + 4);
    if (memcmp(wav + at, "fmt ", 4) == 0 && bytes >= 16 && at + 8 + 16 <= size) {
      have_format = le16(wav + at + 8) == 1;
      format.channels = le16(wav + at + 10);
      format.sample_rate = le32(wav + at + 12);
      format.bits_per_sample = le16(wav + at + 22);
    } else if (memcmp(wav + at, "data", 4) == 0) {
      data = at + 8;
      data_bytes = bytes < size - data ? bytes : size - data;
      break;
    }
    at += 8 + (size_t)bytes + (bytes & 1);
  }
  if (!have_format || data == 0) {
    fprintf(stderr, "%s: not a PCM WAV file\n", argv[1]);
    free(wav);
    return 1;
  }
  const unsigned align = format.channels * (format.bits_per_sample / 8);
  format.total_blocks = align > 0 ? data_bytes / align : 0;

  int error = 0;
  ape_encoder *encoder = ape_encoder_open_file(argv[2], &format, APE_ENCODE_REPLACE, &error);
  if (encoder == NULL) {
    fprintf(stderr, "%s (%s)\n", ape_last_error_detail(), ape_strerror(error));
    free(wav);
    return 1;
  }
  /* The header up to the audio, and what follows it (an incomplete last
     block counts as trailing bytes). */
  const size_t audio = (size_t)format.total_blocks * align;
  int result = ape_encoder_set_wav_header(encoder, wav, data);
  if (result == APE_OK) result = ape_encoder_write(encoder, wav + data, (size_t)format.total_blocks);
  if (result == APE_OK) result = ape_encoder_set_wav_trailer(encoder, wav + data + audio, size - data - audio);
  if (result != APE_OK) {
    fprintf(stderr, "%s (%s)\n", ape_last_error_detail(), ape_strerror(result));
    ape_encoder_abort(encoder);
    free(wav);
    return 1;
  }
  result = ape_encoder_finish(encoder);
  free(wav);
  if (result != APE_OK) {
    fprintf(stderr, "%s (%s)\n", ape_last_error_detail(), ape_strerror(result));
    return 1;
  }
  return 0;
}

/* Decodes an APE file into the WAV file it was made from, byte for byte:
   the stored WAV header, the PCM, the bytes after the audio.

     decode_to_wav album.ape album.wav

   Frames that fail their check are written as silence and listed; the
   exit status is then 2 (1 for a file that cannot be read or written). */
#include <ape/ape.h>
#include <stdio.h>
#include <stdlib.h>

static int write_all(FILE *out, const void *data, size_t size) {
  return size == 0 || fwrite(data, 1, size, out) == size;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT.ape OUTPUT.wav\n", argv[0]);
    return 1;
  }
  int error = 0;
  ape_decoder *decoder = ape_decoder_open_file(argv[1], 0, &error);
  if (decoder == NULL) {
    fprintf(stderr, "%s (%s)\n", ape_last_error_detail(), ape_strerror(error));
    return 1;
  }
  ape_stream_info info;
  ape_decoder_get_info(decoder, &info);
  FILE *out = fopen(argv[2], "wb");
  if (out == NULL) {
    perror(argv[2]);
    ape_decoder_close(decoder);
    return 1;
  }

  int status = 0;
  const size_t chunk = 4096;
  unsigned char *buffer = malloc(chunk * info.block_align + 64);
  int64_t header = ape_decoder_wav_header(decoder, NULL, 0);
  unsigned char *bytes = malloc((size_t)header);
  if (buffer == NULL || bytes == NULL || ape_decoder_wav_header(decoder, bytes, (size_t)header) != header ||
      !write_all(out, bytes, (size_t)header)) {
    status = 1;
  }
  free(bytes);

  while (status != 1) {
    int64_t got = ape_decoder_read(decoder, buffer, chunk);
    if (got < 0) {
      fprintf(stderr, "%s\n", ape_last_error_detail());
      status = 1;
    }
    if (got <= 0) break;
    if (!write_all(out, buffer, (size_t)got * info.block_align)) status = 1;
  }

  ape_frame_failure failure;
  while (ape_decoder_next_failure(decoder, &failure)) {
    fprintf(stderr, "%s: frame %u (blocks %llu-%llu) played as silence: %s\n", argv[1], failure.frame,
            (unsigned long long)failure.first_block, (unsigned long long)(failure.first_block + failure.blocks),
            failure.text);
    if (status == 0) status = 2;
  }
  ape_file_state state;
  ape_decoder_get_file_state(decoder, &state);
  if (state.truncated) {
    fprintf(stderr, "%s: cut short, %llu bytes are missing\n", argv[1], (unsigned long long)state.missing_bytes);
    if (status == 0) status = 2;
  } else if (status != 1) {
    int64_t trailer = ape_decoder_wav_trailer(decoder, NULL, 0);
    bytes = trailer > 0 ? malloc((size_t)trailer) : NULL;
    if (trailer > 0 && (bytes == NULL || ape_decoder_wav_trailer(decoder, bytes, (size_t)trailer) != trailer ||
                        !write_all(out, bytes, (size_t)trailer))) {
      status = 1;
    }
    free(bytes);
  }
  free(buffer);
  ape_decoder_close(decoder);
  if (fclose(out) != 0) status = 1;
  return status;
}

// Placeholder: replaced by decoder creation with the current-format decoder.
#include "ape/container/decoder_factory.h"

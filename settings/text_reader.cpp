#include "settings/text_reader.h"

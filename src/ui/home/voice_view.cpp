#include "voice_view.h"

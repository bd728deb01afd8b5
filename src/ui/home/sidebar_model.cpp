#include "sidebar_model.h"

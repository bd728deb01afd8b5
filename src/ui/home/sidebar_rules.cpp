#include "sidebar_rules.h"

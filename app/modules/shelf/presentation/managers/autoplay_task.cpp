#include "modules/shelf/presentation/managers/autoplay_task.h"

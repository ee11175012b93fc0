#pragma once

// The reactions record is a domain record shared with the view models.
#include "domain/models/elements/emoji_data.h"

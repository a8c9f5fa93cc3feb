#include "ui/PageBuilders.h"

// The page builders plug in here.
PageBuilders DefaultPageBuilders() {
    return {};
}

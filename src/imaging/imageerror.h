// The exception the image layer raises: codecs, the registry and the scanner
// throw it with a Spanish message fit to show the user as it stands.
#pragma once

#include "common/errores.h"

class ImageError : public NuvraError {
public:
    using NuvraError::NuvraError;
};

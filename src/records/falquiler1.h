// The photo viewer of a property: the current photo, large, with a
// navigator through the property's photos.
#pragma once

#include "shell/wnddatos.h"

class QLabel;

class Tdlgfalquiler1 : public TWndDatos {
    Q_OBJECT
public:
    explicit Tdlgfalquiler1(QWidget *parent = nullptr);
    ~Tdlgfalquiler1() override;
    Q_DISABLE_COPY(Tdlgfalquiler1)

    // Loads the current photo; the zoom it was shown at (0 when none).
    int cargarimagen();

private:
    QLabel *imagen;
};

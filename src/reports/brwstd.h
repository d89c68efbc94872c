// Base of the report generator's browse windows: the shell's browse window
// (toolbar, search box, index selector, navigator, grid, lookup mode)
// without its rights checks; Esc closes it.
#pragma once

#include "engine/dataset.h"
#include "shell/wndbrowers.h"

class Tbrwstd : public Twndbrowers {
    Q_OBJECT
public:
    explicit Tbrwstd(QWidget *parent = nullptr);
    ~Tbrwstd() override;
    Q_DISABLE_COPY(Tbrwstd)

    // "Nuevo", "Editar" and "Suprimir" do nothing here and check no right.
    bool nuevoClick() override { return true; }
    bool editarClick() override { return true; }
    bool borrarClick() override { return true; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

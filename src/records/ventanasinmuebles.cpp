/*
 * Registers the property browse, opened as a normal browse rather than a picker, and the
 * postal-code dialog, opened modally, under their class names.
 */
#include "ventanasinmuebles.h"

#include "uestafeta.h"
#include "vivienbrw.h"

#include "shell/registroventanas.h"
#include "shell/ventanas.h"

void registrarventanasinmuebles()
{
    WindowOpeners::add(QStringLiteral("Tbrwvivien"), [] { abrirbrowse<Tbrwvivien>(false); });
    WindowOpeners::add(QStringLiteral("Testafetadlg"), [] { abrirmodal<Testafetadlg>(); });
}

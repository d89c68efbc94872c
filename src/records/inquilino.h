// The tenant rules the tenant windows share: the save of a new tenant with
// the company's tenant counter, and the address block copied to the clipboard.
#pragma once

#include <QString>

#include <functional>

namespace engine { class Dataset; class Table; }

// Saves the new tenant being inserted in cli and, when the saved number is
// the one the parameters row's CLIENTE holds, advances CLIENTE by one, all in
// one transaction on the company folder. postar posts cli the way the
// dialog's close rule does and answers whether it succeeded. Any failure
// (the post, the counter's edit or post, the commit) is shown unless already
// told, rolls everything back and leaves cli inserting the same values again,
// so that the next try runs the same steps; the answer is then false.
bool guardarinquilinonuevo(engine::Table &cli, engine::Table &params,
                           const std::function<bool()> &postar);

// The eight lines of the current tenant copied to the clipboard, each ended
// by CR LF: name, company name, tax id, address, postal code, town and both
// telephones.
QString textocopiar(const engine::Dataset &cli);

// The choice of the invoice template the invoice print window and the
// property's issued-invoices page share.
#pragma once

namespace engine { class Dataset; class Table; }

// Limits plantillas to the templates of type "F" (index "itipo") and puts it
// on the company's template PfacturaA of params, or on the first template of
// type "F" when that one is not stored.
void situaplantillafactura(engine::Table &plantillas, const engine::Dataset &params);
// Puts plantillas back on its primary index without a range.
void liberaplantillas(engine::Table &plantillas);

/*
 * Defines the program-wide variables with their starting values: flags false, codes and counters
 * 0, strings empty, so every picker result starts as nothing picked.
 */
#include "globales.h"

bool modoseleccion = false;
bool pulsadoenter = false;
bool pulsadoescape = false;
int usuarioactual = 0;
QString tituloopcion;
double siguientenumero = 0;
bool facturanueva = false;
double ultproveedor = 0, ultgrupo = 0, ultfpago = 0, ultre1 = 0, ultre2 = 0, ultre3 = 0;

double selcliente = 0;
double selinmueble = 0;
double selproveedor = 0;
double selconcepto = 0;
double selfpago = 0;
double selgrupo = 0;
QString selinforme;
double selplantilla = 0;
QString selfichero;
QString seltitulo;
QString titulodef;
double seltipov = 0;
QString seltipod;
double selnacio = 0;
double selprofes = 0;
double seltinciden = 0;
double seltipop = 0;
double seltipocon = 0;
double selcontacto = 0;
QString selcuenta;
QString selcp;
QString selprovincia;
QString selpoblacion;
QString selcalle;

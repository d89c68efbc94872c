// The shared data module Tdm3 (instance dm3): users, options and rights.
#pragma once

#include "datasource.h"
#include "refresh.h"

#include <memory>

// Created at start-up and kept until the program ends; its three
// self-refreshing tables open at creation on the alias "nuvrarent_ini".
// derechos shows the option's title (TITULO) through opciones.
class Tdm3 {
public:
    Tdm3();
    ~Tdm3();
    Tdm3(const Tdm3 &) = delete;
    Tdm3 &operator=(const Tdm3 &) = delete;

    TSelfRefreshTable *usuarios = nullptr;
    TSelfRefreshTable *opciones = nullptr;
    TSelfRefreshTable *derechos = nullptr;
    TDataSource *dsusuarios = nullptr;
    TDataSource *dsopciones = nullptr;
    TDataSource *dsderechos = nullptr;

private:
    std::unique_ptr<TSelfRefreshTable> m_usuarios, m_opciones, m_derechos;
    std::unique_ptr<TDataSource> m_dsusuarios, m_dsopciones, m_dsderechos;
};

extern Tdm3 *dm3;

// The shared data module Tdm2 (instance dm2): the companies table.
#pragma once

#include "datasource.h"

#include "engine/table.h"

#include <memory>

// Created at start-up and kept until the program ends; the companies table
// (a plain table) opens at creation on the alias "nuvrarent_ini".
class Tdm2 {
public:
    Tdm2();
    ~Tdm2();
    Tdm2(const Tdm2 &) = delete;
    Tdm2 &operator=(const Tdm2 &) = delete;

    engine::Table *empresas = nullptr;
    TDataSource *dsempresas = nullptr;

private:
    std::unique_ptr<engine::Table> m_empresas;
    std::unique_ptr<TDataSource> m_dsempresas;
};

extern Tdm2 *dm2;

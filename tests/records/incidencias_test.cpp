/*
 * Drives the tenant incidents page through its new, edit and delete buttons against fixture
 * tables. The modal incident dialog is answered from a callback registered before the click that
 * opens it. Message boxes are answered by queuing a button on the scripted UI before the action
 * that raises them. captura saves screenshots of the dialog and the page.
 */
#include "recordsfixture.h"
#include "capturas.h"

#include "records/paginaincidencias.h"

#include "shell/datos.h"

#include "engine/field.h"
#include "engine/table.h"
#include "forms/dbedit.h"

#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// The callback fires when the next widget appears. qobject_cast yields null if that widget is not
// a QDialog.
void enelmodal(std::function<void(QDialog *)> action)
{
    recordstest::cuandoaparezca([action](QWidget *w) { action(qobject_cast<QDialog *>(w)); });
}

class IncidenciasTest : public recordstest::RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        filas(dm1->tinciden, {{1, QStringLiteral("RUIDOS")}, {3, QStringLiteral("IMPAGO")}});
        fila(dm1->cli, {{"Codigo", 1}, {"Nombre", QStringLiteral("ANA")}});
        fila(dm1->cli, {{"Codigo", 2}, {"Nombre", QStringLiteral("LUIS")}});
        // Tenant 2 is made current, which is why every new incident below carries Codigo 2.
        dm1->cli->locate(QStringLiteral("Codigo"), 2);
    }
};

} // namespace

TEST_F(IncidenciasTest, NewIncidentIsDatedTodayAndNeedsAnExistingType)
{
    TPaginaIncidencias pagina;
    pagina.show();
    // The callback is registered first because nuevaClick only returns after the modal dialog
    // closes.
    enelmodal([&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Incidencias inquilinos"));
        auto *fecha = d->findChild<QLineEdit *>(QStringLiteral("fecha"));
        auto *ref = d->findChild<DBEdit *>(QStringLiteral("ref"));
        auto *cancelar = d->findChild<QPushButton *>(QStringLiteral("cancelar"));
        EXPECT_EQ(QApplication::focusWidget(), fecha);
        EXPECT_EQ(dm1->inciden->fieldByName("Fecha").asDate(), QDate::currentDate());
        EXPECT_TRUE(dm1->inciden->fieldByName("Incidencia").isNull());

        // Empty, then unknown: refused with the focus kept.
        ref->setFocus();
        // Ok is queued before tabbing away so the "Incidencia no existe" box is answered. The
        // check sends focus back to ref, and the filter below counts two such messages.
        ui->answerMessage(MessageButton::Ok);
        fecha->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), ref);
        QTest::keyClicks(ref, QStringLiteral("7"));
        ui->answerMessage(MessageButton::Ok);
        fecha->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(QApplication::focusWidget(), ref);
        EXPECT_EQ(ui->messages().filter(QStringLiteral("Incidencia no existe")).size(), 2);
        // Towards "Cancelar" nothing is checked.
        ui->clearShown();
        cancelar->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(ui->messages().isEmpty());

        ref->setFocus();
        // Selecting first makes "3" replace the rejected "7" instead of forming "73".
        ref->selectAll();
        QTest::keyClicks(ref, QStringLiteral("3"));
        fecha->setFocus(Qt::TabFocusReason);
        // Type 3 resolves to IMPAGO through the lookup seeded in SetUp.
        EXPECT_EQ(dm1->inciden->fieldByName("nincidencia").asString(), QStringLiteral("IMPAGO"));
        captura(d, QStringLiteral("incidencia_dialogo"));
        d->accept();
    });
    pagina.nuevaClick();
    ASSERT_EQ(dm1->inciden->recordCount(), 1);
    EXPECT_EQ(dm1->inciden->fieldByName("Incidencia").asFloat(), 3);
    EXPECT_EQ(dm1->inciden->fieldByName("Codigo").asFloat(), 2);
    // anadidas records the incident posted by accepting the dialog.
    EXPECT_EQ(pagina.anadidas().size(), 1);
    pagina.resize(760, 360);
    captura(&pagina, QStringLiteral("incidencias_pagina"));
}

TEST_F(IncidenciasTest, EmptyTenantDeleteAsksNothingAndEditStartsANewIncident)
{
    TPaginaIncidencias pagina;
    // With no incidents for the tenant, delete shows no confirmation and changes nothing.
    pagina.borrarClick();
    EXPECT_TRUE(ui->shown().isEmpty());
    EXPECT_TRUE(dm1->inciden->isEmpty());

    // With nothing to edit, editarClick inserts a new incident for the current tenant. Unlike
    // nuevaClick, it leaves Fecha empty. Rejecting cancels the insert, so the table stays empty.
    enelmodal([&](QDialog *d) {
        EXPECT_EQ(dm1->inciden->state(), engine::DatasetState::Insert);
        EXPECT_TRUE(dm1->inciden->fieldByName("Fecha").isNull());
        EXPECT_EQ(dm1->inciden->fieldByName("Codigo").asFloat(), 2);
        d->reject();
    });
    pagina.editarClick();
    EXPECT_TRUE(dm1->inciden->isEmpty());
}

TEST_F(IncidenciasTest, DeleteAsksAndRemovesOnlyTheCurrentIncident)
{
    fila(dm1->inciden, {{"Codigo", 2}, {"Incidencia", 1}, {"Fecha", QDate(2026, 3, 1)}});
    fila(dm1->inciden, {{"Codigo", 2}, {"Incidencia", 3}, {"Fecha", QDate(2026, 4, 1)}});
    fila(dm1->inciden, {{"Codigo", 1}, {"Incidencia", 3}, {"Fecha", QDate(2026, 4, 1)}});
    // Re-locating tenant 2 makes inciden follow it, so only that tenant's two incidents are
    // counted, and last() picks the April one.
    dm1->cli->locate(QStringLiteral("Codigo"), 2);
    TPaginaIncidencias pagina;
    dm1->inciden->last();
    // Answering No keeps both incidents, and answering Yes removes one. shown() is not cleared
    // between the two, so first() is the prompt from the No attempt, which has the same text.
    ui->answerMessage(MessageButton::No);
    pagina.borrarClick();
    EXPECT_EQ(dm1->inciden->recordCount(), 2);
    ui->answerMessage(MessageButton::Yes);
    pagina.borrarClick();
    EXPECT_EQ(dm1->inciden->recordCount(), 1);
    EXPECT_EQ(ui->shown().first().text, QStringLiteral("¿Seguro que quiere borrar el registro?"));
    // Tenant 1's incident survives, so the delete touched only the current record.
    dm1->cli->locate(QStringLiteral("Codigo"), 1);
    EXPECT_EQ(dm1->inciden->recordCount(), 1);
}

/*
 * Holds a MuPDF matrix by value behind the IMatrix interface, while engine code reads and replaces
 * it directly through value and setValue.
 */
#pragma once

#include "pdfengine/imatrix.h"
#include "enginecontext.h"

namespace vyxengine {

class Matrix final : public IMatrix
{
public:
    explicit Matrix(fz_matrix m) : m_m(m) {}
    void set(float a, float b, float c, float d, float e, float f) override { m_m = fz_make_matrix(a, b, c, d, e, f); }
    void get(float *a, float *b, float *c, float *d, float *e, float *f) const override;
    bool setReverse(const IMatrix *other) override;
    void concat(const IMatrix *other) override;
    void transformPoint(PDSDK_FloatPoint *point) const override;
    void transformRect(PDSDK_FloatRect *rect) const override;
    void transformBox(PDSDK_FloatBox *box) const override;
    // The object deletes itself, so it must come from new, as in VYX_CreateMatrix, and must not be
    // touched afterwards.
    void release() override { delete this; }

    fz_matrix value() const { return m_m; }
    void setValue(fz_matrix m) { m_m = m; }
    static fz_matrix of(const IMatrix *matrix);

private:
    fz_matrix m_m;
};

} // namespace vyxengine

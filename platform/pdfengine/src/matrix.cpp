/*
 * Does the affine arithmetic behind the IMatrix interface with MuPDF's matrix functions. Matrices
 * passed in go through Matrix::of, which reads null as the identity; points, rectangles and boxes
 * are changed in place, and null ones are ignored.
 */
#include "matrix_p.h"

#include <cmath>

namespace vyxengine {

void Matrix::get(float *a, float *b, float *c, float *d, float *e, float *f) const
{
    if (a) *a = m_m.a;
    if (b) *b = m_m.b;
    if (c) *c = m_m.c;
    if (d) *d = m_m.d;
    if (e) *e = m_m.e;
    if (f) *f = m_m.f;
}

// The cast is unchecked, so every IMatrix handed in must be a Matrix.
fz_matrix Matrix::of(const IMatrix *matrix)
{
    return matrix ? static_cast<const Matrix *>(matrix)->m_m : fz_identity;
}

bool Matrix::setReverse(const IMatrix *other)
{
    const fz_matrix src = of(other);
    const double det = double(src.a) * src.d - double(src.b) * src.c;
    // A scale of 1e-7 on both axes gives a determinant near 1e-14: refused, and this matrix keeps
    // its old value.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    m_m = fz_invert_matrix(src);
    return true;
}

void Matrix::concat(const IMatrix *other)
{
    // This matrix applies first, then other: scaling by 2, then concatenating a shift of 10, takes
    // x = 3 to 16.
    m_m = fz_concat(m_m, of(other));
}

void Matrix::transformPoint(PDSDK_FloatPoint *point) const
{
    if (!point)
        return;
    const fz_point p = fz_transform_point(fz_make_point(point->x, point->y), m_m);
    point->x = p.x;
    point->y = p.y;
}

void Matrix::transformRect(PDSDK_FloatRect *rect) const
{
    if (!rect)
        return;
    // All four corners are needed, since a turn can make any of them the extreme; the result is
    // the upright bounding rectangle, with x1 <= x2 and y1 <= y2.
    const fz_point p1 = fz_transform_point(fz_make_point(rect->x1, rect->y1), m_m);
    const fz_point p2 = fz_transform_point(fz_make_point(rect->x2, rect->y2), m_m);
    const fz_point p3 = fz_transform_point(fz_make_point(rect->x1, rect->y2), m_m);
    const fz_point p4 = fz_transform_point(fz_make_point(rect->x2, rect->y1), m_m);
    rect->x1 = std::fmin(std::fmin(p1.x, p2.x), std::fmin(p3.x, p4.x));
    rect->x2 = std::fmax(std::fmax(p1.x, p2.x), std::fmax(p3.x, p4.x));
    rect->y1 = std::fmin(std::fmin(p1.y, p2.y), std::fmin(p3.y, p4.y));
    rect->y2 = std::fmax(std::fmax(p1.y, p2.y), std::fmax(p3.y, p4.y));
}

void Matrix::transformBox(PDSDK_FloatBox *box) const
{
    if (!box)
        return;
    for (PDSDK_FloatPoint &p : box->points)
        transformPoint(&p);
}

} // namespace vyxengine

IMatrix *VYX_CreateMatrix(float a, float b, float c, float d, float e, float f)
{
    return new vyxengine::Matrix(fz_make_matrix(a, b, c, d, e, f));
}

#pragma once

#include "pdfengine/pdsdktypes.h"

// A 2-D affine matrix [a b c d e f]: x' = a*x + c*y + e, y' = b*x + d*y + f.
class IMatrix
{
public:
    virtual void set(float a, float b, float c, float d, float e, float f) = 0;
    virtual void get(float *a, float *b, float *c, float *d, float *e, float *f) const = 0;
    // Makes this matrix the inverse of other; false (and unchanged) when other cannot be inverted.
    virtual bool setReverse(const IMatrix *other) = 0;
    // Makes this matrix "this, then other".
    virtual void concat(const IMatrix *other) = 0;
    virtual void transformPoint(PDSDK_FloatPoint *point) const = 0;
    // Both corners are mapped; the result is normalised so that x1 <= x2 and y1 <= y2.
    virtual void transformRect(PDSDK_FloatRect *rect) const = 0;
    virtual void transformBox(PDSDK_FloatBox *box) const = 0;
    virtual void release() = 0;

protected:
    virtual ~IMatrix() = default;
};

// Never null. Released with IMatrix::release.
IMatrix *VYX_CreateMatrix(float a, float b, float c, float d, float e, float f);

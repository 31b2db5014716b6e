/*
 * Gives each caller the same thread pool, built on first use.
 */
#include "app/jobpool.h"

#include <QThreadPool>

QThreadPool *jobPool()
{
    static QThreadPool pool;
    return &pool;
}

// Thread-sanitizer builds only. Qt's mutex lives in libQt5Core, which the
// sanitizer cannot see into: it would take the driver's listMutex and
// dataMutex for no synchronisation at all and report every access they
// guard between the communication thread and the screen thread. These
// definitions stand in for Qt's three mutex calls in the whole process (the
// program exports them, so the loaded driver binds to them too): each calls
// Qt's own and tells the sanitizer what the mutex did.
//
// Likewise three out-of-line assignments of shared strings and byte arrays,
// whose last release frees memory out of the sanitizer's sight: written here
// with the inline copy and swap that Qt's do.
//
// And the end of a QThread, which QThread::wait() learns of inside
// libQt5Core as well: deleteFinishedQThread (tsan_qt.h).
#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include "host/tsan_qt.h"

// The sanitizer's own annotations, not in its public header.
extern "C" {
void AnnotateIgnoreReadsBegin(const char* file, int line);
void AnnotateIgnoreReadsEnd(const char* file, int line);
void AnnotateIgnoreWritesBegin(const char* file, int line);
void AnnotateIgnoreWritesEnd(const char* file, int line);
}

namespace {

template <class F>
F qtCall(const char* symbol)
{
    void* f = dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "%s not found in libQt5Core\n", symbol);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtCall<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    __tsan_mutex_pre_lock(this, 0);
    qt(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtCall<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
    const bool locked = qt(this, timeout);
    __tsan_mutex_post_lock(
        this, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qt = qtCall<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_mutex_pre_unlock(this, 0);
    qt(this);
    __tsan_mutex_post_unlock(this, 0);
}

QByteArray& QByteArray::operator=(const QByteArray& other) noexcept
{
    QByteArray copy(other);
    swap(copy);
    return *this;
}

void QByteArray::clear()
{
    QByteArray empty;
    swap(empty);
}

void deleteFinishedQThread(QThread* thread)
{
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    delete thread;
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
}

QString& QString::operator=(const QString& other) noexcept
{
    QString copy(other);
    swap(copy);
    return *this;
}

// cpp-httplib is Debian's uninstrumented shared library: the sanitizer sees
// its memory through intercepted calls (memcmp, memcpy) but not the ordering
// its own code gives them, and takes those for races between its workers.
// What the panel shares is instrumented and guarded on its own.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libcpp-httplib.so\n";
}

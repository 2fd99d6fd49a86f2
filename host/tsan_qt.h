// Thread-sanitizer builds only (XGT_TSAN_QT): what tsan_qt.cpp offers the
// program beyond Qt's mutex.
#ifndef XGT_HOST_TSAN_QT_H
#define XGT_HOST_TSAN_QT_H

class QThread;

// Deletes a thread that QThread::wait() has seen finish. wait() learns of
// the end through Qt's own mutex, which the sanitizer cannot see into, so it
// would take the destructor's touch of the thread's wait condition for a
// race with the thread's last wake-up; the sanitizer looks away meanwhile.
void deleteFinishedQThread(QThread* thread);

#endif

// Wrong things seen by any thread of the soak: counted, the first few kept
// for the failure message.
#ifndef XGT_SOAK_PROBLEMS_H
#define XGT_SOAK_PROBLEMS_H

#include <QtCore/QString>

#include <mutex>
#include <string>

namespace soak {

class Problems {
public:
    void add(const QString& what)
    {
        std::lock_guard<std::mutex> lock(m_);
        if (++count_ <= 20)
            text_ += "  " + what.toStdString() + "\n";
    }
    int count() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return count_;
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return text_;
    }

private:
    mutable std::mutex m_;
    int count_ = 0;
    std::string text_;
};

}  // namespace soak

#endif

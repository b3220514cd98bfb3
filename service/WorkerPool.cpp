/*
 * Runs posted jobs on a fixed set of threads that share one mutex-guarded queue and condition
 * variable. stop sets the flag, wakes every thread and joins them. A thread returns only once
 * stopping is set and the queue is empty, so jobs already queued still run.
 */
#include "service/WorkerPool.h"

namespace Service {

WorkerPool::WorkerPool(int threads)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            jobs_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    // Once stop has begun, the job is not queued but runs here on the caller's thread.
    job();
}

void WorkerPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

void WorkerPool::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace Service

#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct OrtApi;
struct OrtEnv;
struct OrtSession;
struct OrtMemoryInfo;

namespace moye::onnx {

// A float tensor in row-major order.
struct Tensor {
    std::vector<int64_t> shape;
    std::vector<float> data;
};

// The ONNX Runtime library, loaded at run time from a file (process-wide, once per
// path). Loading it ourselves rather than linking it keeps the program starting when
// the library is missing or broken: recognition then refuses with the file's name, and
// the library's place can be a deploy setting instead of a fixed link-time path.
class Runtime {
public:
    // Throws moye::Error naming the file when it cannot be loaded or is too old.
    static std::shared_ptr<Runtime> load(const QString& libraryPath);
    ~Runtime();

    const OrtApi& api() const { return *api_; }
    OrtEnv* env() const { return env_; }
    // Hands the models' freed working memory back to the system (it is kept for the next
    // runs until then). Thread-safe; blocks still in use stay.
    void handBackMemory();

private:
    struct Allocator;
    Runtime() = default;
    const OrtApi* api_ = nullptr;
    OrtEnv* env_ = nullptr;
    std::unique_ptr<Allocator> allocator_;  // outlives the environment's use of it
};

// One model with one float input and one float output. Thread-safe: several threads
// may run it at once (ONNX Runtime sessions allow concurrent runs).
class Session {
public:
    // threads: intra-op threads for one run (0: all cores). Throws moye::Error naming
    // the model file when it is missing or cannot be read as a model.
    Session(std::shared_ptr<Runtime> runtime, const QString& modelPath, int threads);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Throws moye::Error when the run fails (shape the model does not take, memory).
    Tensor run(std::span<const float> input, std::span<const int64_t> shape) const;
    // Every output of the model, in the model's order (outputNames()); a model's tensors
    // other than float come back converted to float.
    std::vector<Tensor> runAll(std::span<const float> input, std::span<const int64_t> shape) const;
    const std::vector<std::string>& outputNames() const { return outputNames_; }

private:
    std::vector<Tensor> runOutputs(std::span<const float> input, std::span<const int64_t> shape,
                                   size_t count) const;

    std::shared_ptr<Runtime> runtime_;
    OrtSession* session_ = nullptr;
    OrtMemoryInfo* memory_ = nullptr;
    std::string inputName_;
    std::vector<std::string> outputNames_;
    QString modelName_;
};

}  // namespace moye::onnx

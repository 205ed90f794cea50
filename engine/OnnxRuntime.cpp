#include "engine/OnnxRuntime.h"

#include "platform/Error.h"

#include <onnxruntime_c_api.h>

#include <sys/mman.h>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace moye::onnx {
namespace {

// Owns an ONNX Runtime object and releases it with the API's matching function.
template <typename T>
struct Releaser {
    void(ORT_API_CALL* release)(T*) = nullptr;
    void operator()(T* p) const {
        if (p && release)
            release(p);
    }
};
template <typename T>
using Owned = std::unique_ptr<T, Releaser<T>>;

// Throws the status's message (after releasing it) with the given context in front.
void check(const OrtApi& api, OrtStatus* status, const QString& context) {
    if (!status)
        return;
    const QString message = QString::fromUtf8(api.GetErrorMessage(status));
    api.ReleaseStatus(status);
    throw Error(context + message);
}

// The models' working memory. A run's feature maps are hundreds of megabytes; mapped
// afresh, every page of them costs the kernel a fault and a clearing, about a quarter of
// the CPU time of a page (measured). So blocks from 1 MB on are mapped here in pages of
// 2 MB where the kernel has them (transparent huge pages: one fault for 512 pages), and a
// freed block is kept for the next request it can hold until the runtime is told to hand
// them back; smaller blocks come from malloc. Each block starts with a header telling its
// mapped length (0: from malloc).
constexpr size_t kHeader = 64;  // keeps the block's alignment (the runtime asks for 64)
constexpr size_t kLargeBlock = size_t(1) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

size_t roundedUp(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}

char* mapHuge(size_t length) {
    // Mapped with room to start on a huge page's boundary; the rest is unmapped again.
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* raw = static_cast<char*>(mapped);
    auto* base = reinterpret_cast<char*>(roundedUp(reinterpret_cast<uintptr_t>(raw), kHugePage));
    if (base > raw)
        munmap(raw, size_t(base - raw));
    if (raw + kHugePage > base)
        munmap(base + length, size_t(raw + kHugePage - base));
    madvise(base, length, MADV_HUGEPAGE);  // a hint: plain pages when the kernel has none
    return base;
}

}  // namespace

struct Runtime::Allocator : OrtAllocator {
    OrtMemoryInfo* memory = nullptr;
    std::mutex mutex;
    std::multimap<size_t, char*> kept;  // freed large blocks by mapped length

    void* allocate(size_t size) {
        if (size + kHeader < kLargeBlock) {
            auto* base =
                static_cast<char*>(std::aligned_alloc(kHeader, roundedUp(size + kHeader, kHeader)));
            if (!base)
                return nullptr;
            *reinterpret_cast<size_t*>(base) = 0;
            return base + kHeader;
        }
        const size_t length = roundedUp(size + kHeader, kHugePage);
        char* base = nullptr;
        {
            std::lock_guard guard(mutex);
            auto it = kept.lower_bound(length);
            if (it != kept.end()) {
                base = it->second;
                kept.erase(it);
            } else {
                // None is large enough: the smaller ones kept would only add to the peak
                // beside the new block.
                for (const auto& [kept_length, kept_base] : kept)
                    munmap(kept_base, kept_length);
                kept.clear();
            }
        }
        if (!base) {
            base = mapHuge(length);
            if (!base)
                return nullptr;
            *reinterpret_cast<size_t*>(base) = length;
        }
        return base + kHeader;
    }

    void free(void* p) {
        if (!p)
            return;
        char* base = static_cast<char*>(p) - kHeader;
        const size_t length = *reinterpret_cast<size_t*>(base);
        if (length == 0) {
            std::free(base);
            return;
        }
        std::lock_guard guard(mutex);
        kept.emplace(length, base);
    }

    void handBack() {
        std::lock_guard guard(mutex);
        for (const auto& [length, base] : kept)
            munmap(base, length);
        kept.clear();
    }
};

std::shared_ptr<Runtime> Runtime::load(const QString& libraryPath) {
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<Runtime>> loaded;
    // By the library loaded: paths to one file (links) give one library, whose
    // environment is one for the process and takes one allocator.
    static std::map<const void*, std::weak_ptr<Runtime>> byLibrary;
    std::lock_guard guard(mutex);
    if (auto existing = loaded[libraryPath].lock())
        return existing;

    const QString name = QFileInfo(libraryPath).fileName();
    if (!QFileInfo(libraryPath).isFile())
        throw Error(u"找不到识别运行库文件：" + name);
    // Never unloaded: threads of the library may outlive every session.
    auto* library = new QLibrary(libraryPath);
    using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
    auto getApiBase = reinterpret_cast<GetApiBase>(library->resolve("OrtGetApiBase"));
    if (!getApiBase)
        throw Error(u"识别运行库无法加载：" + name + u"（" + library->errorString() + u"）");
    if (auto existing = byLibrary[reinterpret_cast<const void*>(getApiBase)].lock()) {
        loaded[libraryPath] = existing;
        return existing;
    }
    const OrtApi* api = getApiBase()->GetApi(ORT_API_VERSION);
    if (!api)
        throw Error(u"识别运行库版本过旧：" + name + u"（" +
                    QString::fromUtf8(getApiBase()->GetVersionString()) + u"）");

    std::shared_ptr<Runtime> runtime(new Runtime);
    runtime->api_ = api;
    const QString failed = u"识别运行库无法启动："_s;
    // Otherwise every environment made writes a device id and a usage database under
    // ~/.cache/Microsoft for the library's telemetry.
    if (!qEnvironmentVariableIsSet("ORT_DISABLE_TELEMETRY"))
        qputenv("ORT_DISABLE_TELEMETRY", "1");
    check(*api, api->CreateEnv(ORT_LOGGING_LEVEL_ERROR, "moye_ocr", &runtime->env_), failed);
    // Every session's working memory comes from the allocator above (sessions take the
    // environment's allocators).
    auto allocator = std::make_unique<Allocator>();
    OrtAllocator& a = *allocator;
    std::memset(&a, 0, sizeof a);
    a.version = ORT_API_VERSION;
    a.Alloc = [](OrtAllocator* self, size_t size) {
        return static_cast<Allocator*>(self)->allocate(size);
    };
    a.Free = [](OrtAllocator* self, void* p) { static_cast<Allocator*>(self)->free(p); };
    a.Info = [](const OrtAllocator* self) -> const OrtMemoryInfo* {
        return static_cast<const Allocator*>(self)->memory;
    };
    check(*api, api->CreateCpuMemoryInfo(OrtDeviceAllocator, OrtMemTypeDefault, &allocator->memory),
          failed);
    check(*api, api->RegisterAllocator(runtime->env_, allocator.get()), failed);
    runtime->allocator_ = std::move(allocator);
    loaded[libraryPath] = runtime;
    byLibrary[reinterpret_cast<const void*>(getApiBase)] = runtime;
    return runtime;
}

Runtime::~Runtime() {
    if (env_)
        api_->ReleaseEnv(env_);
    if (allocator_) {
        allocator_->handBack();
        api_->ReleaseMemoryInfo(allocator_->memory);
    }
}

void Runtime::handBackMemory() {
    allocator_->handBack();
}

Session::Session(std::shared_ptr<Runtime> runtime, const QString& modelPath, int threads)
    : runtime_(std::move(runtime)), modelName_(QFileInfo(modelPath).fileName()) {
    const OrtApi& api = runtime_->api();
    QFile file(modelPath);
    if (!file.exists())
        throw Error(u"找不到识别模型文件：" + modelName_);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"识别模型文件无法读取：" + modelName_ + u"（" + file.errorString() + u"）");
    const QByteArray model = file.readAll();
    const QString damaged = u"识别模型文件已损坏或不是模型：" + modelName_ + u"（";

    OrtSessionOptions* rawOptions = nullptr;
    check(api, api.CreateSessionOptions(&rawOptions), damaged);
    Owned<OrtSessionOptions> options(rawOptions, {api.ReleaseSessionOptions});
    check(api,
          api.SetIntraOpNumThreads(options.get(),
                                   threads > 0 ? threads : QThread::idealThreadCount()),
          damaged);
    check(api, api.SetInterOpNumThreads(options.get(), 1), damaged);
    // Waiting threads sleep instead of spinning: the machine is shared with the window
    // and whatever else the user runs.
    check(api, api.AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", "0"),
          damaged);
    check(api, api.SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_ALL), damaged);
    // Pictures differ in size from run to run: shape-keyed memory patterns would keep the
    // largest run's buffers for the life of the session. Buffers come from the runtime's
    // allocator, which hands large ones back as soon as they are freed.
    check(api, api.AddSessionConfigEntry(options.get(), "session.use_env_allocators", "1"),
          damaged);
    check(api, api.DisableMemPattern(options.get()), damaged);

    OrtSession* rawSession = nullptr;
    check(api,
          api.CreateSessionFromArray(runtime_->env(), model.constData(), size_t(model.size()),
                                     options.get(), &rawSession),
          damaged);
    Owned<OrtSession> session(rawSession, {api.ReleaseSession});

    OrtAllocator* allocator = nullptr;
    check(api, api.GetAllocatorWithDefaultOptions(&allocator), damaged);
    size_t inputs = 0, outputs = 0;
    check(api, api.SessionGetInputCount(session.get(), &inputs), damaged);
    check(api, api.SessionGetOutputCount(session.get(), &outputs), damaged);
    if (inputs != 1 || outputs < 1)
        throw Error(damaged + u"输入输出不符）");
    auto name = [&](auto getter, size_t index) {
        char* raw = nullptr;
        check(api, getter(session.get(), index, allocator, &raw), damaged);
        std::string out(raw);
        check(api, api.AllocatorFree(allocator, raw), damaged);
        return out;
    };
    inputName_ = name(api.SessionGetInputName, 0);
    for (size_t i = 0; i < outputs; ++i)
        outputNames_.push_back(name(api.SessionGetOutputName, i));

    OrtMemoryInfo* memory = nullptr;
    check(api, api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory), damaged);
    memory_ = memory;
    session_ = session.release();
}

Session::~Session() {
    const OrtApi& api = runtime_->api();
    api.ReleaseMemoryInfo(memory_);
    api.ReleaseSession(session_);
}

Tensor Session::run(std::span<const float> input, std::span<const int64_t> shape) const {
    std::vector<Tensor> all = runOutputs(input, shape, 1);
    return std::move(all.front());
}

std::vector<Tensor> Session::runAll(std::span<const float> input,
                                    std::span<const int64_t> shape) const {
    return runOutputs(input, shape, outputNames_.size());
}

std::vector<Tensor> Session::runOutputs(std::span<const float> input,
                                        std::span<const int64_t> shape, size_t count) const {
    const OrtApi& api = runtime_->api();
    const QString failed = u"识别模型运行失败：" + modelName_ + u"（";
    OrtValue* rawInput = nullptr;
    // The API takes a non-const pointer but does not write through an input.
    check(api,
          api.CreateTensorWithDataAsOrtValue(memory_, const_cast<float*>(input.data()),
                                             input.size_bytes(), shape.data(), shape.size(),
                                             ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &rawInput),
          failed);
    Owned<OrtValue> inputValue(rawInput, {api.ReleaseValue});

    const char* inputNames[] = {inputName_.c_str()};
    std::vector<const char*> outputNames(count);
    for (size_t i = 0; i < count; ++i)
        outputNames[i] = outputNames_[i].c_str();
    std::vector<OrtValue*> rawOutputs(count, nullptr);
    const OrtValue* inputs[] = {inputValue.get()};
    check(api,
          api.Run(session_, nullptr, inputNames, inputs, 1, outputNames.data(), count,
                  rawOutputs.data()),
          failed);
    std::vector<Owned<OrtValue>> outputs;
    for (OrtValue* raw : rawOutputs)
        outputs.emplace_back(raw, Releaser<OrtValue>{api.ReleaseValue});

    std::vector<Tensor> results(count);
    for (size_t i = 0; i < count; ++i) {
        OrtTensorTypeAndShapeInfo* rawInfo = nullptr;
        check(api, api.GetTensorTypeAndShape(outputs[i].get(), &rawInfo), failed);
        Owned<OrtTensorTypeAndShapeInfo> info(rawInfo, {api.ReleaseTensorTypeAndShapeInfo});
        size_t dims = 0, elements = 0;
        ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
        check(api, api.GetDimensionsCount(info.get(), &dims), failed);
        check(api, api.GetTensorShapeElementCount(info.get(), &elements), failed);
        check(api, api.GetTensorElementType(info.get(), &type), failed);
        Tensor& result = results[i];
        result.shape.resize(dims);
        check(api, api.GetDimensions(info.get(), result.shape.data(), dims), failed);
        void* data = nullptr;
        check(api, api.GetTensorMutableData(outputs[i].get(), &data), failed);
        if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
            const auto* values = static_cast<const float*>(data);
            result.data.assign(values, values + elements);
        } else if (type == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
            const auto* values = static_cast<const int64_t*>(data);
            result.data.assign(values, values + elements);
        } else {
            throw Error(failed + u"输出不是浮点数）");
        }
    }
    return results;
}

}  // namespace moye::onnx

#include "engine/OnnxRuntime.h"

#include "platform/Error.h"

#include <onnxruntime_c_api.h>

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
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

}  // namespace

std::shared_ptr<Runtime> Runtime::load(const QString& libraryPath) {
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<Runtime>> loaded;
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
    // One memory arena for every session, grown by what a run asks for (not by powers of
    // two) and shrunk after each run: a run's buffers are reused within it, and the next
    // run, of another picture size, starts from nothing. Plain allocation instead left
    // glibc's heap fragmented at about twice the buffers' size.
    const char* keys[] = {"arena_extend_strategy"};
    const size_t values[] = {1};  // kSameAsRequested
    OrtArenaCfg* rawArena = nullptr;
    check(*api, api->CreateArenaCfgV2(keys, values, 1, &rawArena), failed);
    Owned<OrtArenaCfg> arena(rawArena, {api->ReleaseArenaCfg});
    OrtMemoryInfo* rawMemory = nullptr;
    check(*api, api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &rawMemory), failed);
    Owned<OrtMemoryInfo> memory(rawMemory, {api->ReleaseMemoryInfo});
    check(*api, api->CreateAndRegisterAllocator(runtime->env_, memory.get(), arena.get()), failed);
    loaded[libraryPath] = runtime;
    return runtime;
}

Runtime::~Runtime() {
    if (env_)
        api_->ReleaseEnv(env_);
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
    // shared arena, which each run shrinks again.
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
    auto name = [&](auto getter) {
        char* raw = nullptr;
        check(api, getter(session.get(), 0, allocator, &raw), damaged);
        std::string out(raw);
        check(api, api.AllocatorFree(allocator, raw), damaged);
        return out;
    };
    inputName_ = name(api.SessionGetInputName);
    outputName_ = name(api.SessionGetOutputName);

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
    const char* outputNames[] = {outputName_.c_str()};
    OrtRunOptions* rawRunOptions = nullptr;
    check(api, api.CreateRunOptions(&rawRunOptions), failed);
    Owned<OrtRunOptions> runOptions(rawRunOptions, {api.ReleaseRunOptions});
    check(api,
          api.AddRunConfigEntry(runOptions.get(), "memory.enable_memory_arena_shrinkage", "cpu:0"),
          failed);
    OrtValue* rawOutput = nullptr;
    const OrtValue* inputs[] = {inputValue.get()};
    check(api,
          api.Run(session_, runOptions.get(), inputNames, inputs, 1, outputNames, 1, &rawOutput),
          failed);
    Owned<OrtValue> output(rawOutput, {api.ReleaseValue});

    OrtTensorTypeAndShapeInfo* rawInfo = nullptr;
    check(api, api.GetTensorTypeAndShape(output.get(), &rawInfo), failed);
    Owned<OrtTensorTypeAndShapeInfo> info(rawInfo, {api.ReleaseTensorTypeAndShapeInfo});
    size_t dims = 0, count = 0;
    check(api, api.GetDimensionsCount(info.get(), &dims), failed);
    check(api, api.GetTensorShapeElementCount(info.get(), &count), failed);
    Tensor result;
    result.shape.resize(dims);
    check(api, api.GetDimensions(info.get(), result.shape.data(), dims), failed);
    float* data = nullptr;
    check(api, api.GetTensorMutableData(output.get(), reinterpret_cast<void**>(&data)), failed);
    result.data.assign(data, data + count);
    return result;
}

}  // namespace moye::onnx

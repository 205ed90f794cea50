# Values fixed at build time. A deployer sets them with -DMOYE_<Name>=... at configure
# time, or at run time in a deploy.ini beside the program (or the file named by the
# environment variable MOYE_DEPLOY_INI). Defaults are safe: no secret lives in the tree.

set(_moye_deploy_names "")
macro(moye_deploy_setting name default doc)
    set(MOYE_${name} "${default}" CACHE STRING "${doc}")
    list(APPEND _moye_deploy_names ${name})
endmacro()

moye_deploy_setting(ContactAddress "" "Maker's contact e-mail address shown to users")
moye_deploy_setting(MakerWebSite "" "Maker's web site")
moye_deploy_setting(SupportGroupName "" "Name of the support chat group")
moye_deploy_setting(SupportGroupNumber "" "Number of the support chat group")
moye_deploy_setting(ProviderConsoleAddress "https://console.bce.baidu.com/ai/"
    "Console of the OCR provider where users create their own key pair")
moye_deploy_setting(SharedApiKey "" "API key of the shared key pair used while a user has entered none")
moye_deploy_setting(SharedSecretKey "" "Secret key of the shared key pair")
moye_deploy_setting(OcrServiceHost "local:"
    "Scheme and host of the OCR and token service used with the shared pair; local: is the embedded service")
moye_deploy_setting(CloudServiceHost "https://aip.baidubce.com"
    "Scheme and host of the cloud OCR and token service used with a user's own key pair")
moye_deploy_setting(SpeechApiKey "" "API key of the speech service's key pair (SpeechCredentials)")
moye_deploy_setting(SpeechSecretKey "" "Secret key of the speech service's key pair")
moye_deploy_setting(SpeechCuid "4D4F59454F4352535045454348303031"
    "Client identifier sent to the speech service: 32 upper-case hexadecimal digits")
moye_deploy_setting(SpeechTokenHost "https://aip.baidubce.com"
    "Scheme and host of the speech service's token service")
moye_deploy_setting(SpeechServiceHost "https://tsn.baidu.com"
    "Scheme and host of the speech synthesis service (path /text2audio)")
moye_deploy_setting(SpeechTimeoutMs "10000"
    "Milliseconds without data after which a speech request gives up")
moye_deploy_setting(ProductWebAddress "" "Product web address, part of the default watermark")
moye_deploy_setting(AboutText "" "Product and contact line of the about box; empty: the program's name and version")
moye_deploy_setting(ForumAddress "" "Address of the product forum page; empty: no forum command")
moye_deploy_setting(EngineFolder ""
    "Folder of libonnxruntime.so.1 and models/ for the embedded service; empty: the program's folder, relative: from it")
moye_deploy_setting(EngineThreads "0"
    "Threads of the embedded service for one recognition; 0: all cores")
moye_deploy_setting(TranslateServiceHost "https://fanyi-api.baidu.com"
    "Scheme and host of the translation service")
moye_deploy_setting(TranslateAppId "" "TranslateCredentials: app id of the translation service")
moye_deploy_setting(TranslateKey "" "TranslateCredentials: key of the translation service")
moye_deploy_setting(UpdateServer ""
    "Base address of the maker's update service, ending in /; empty: no update check")
moye_deploy_setting(UpdatePublicKey ""
    "Publisher's Ed25519 public key (64 hexadecimal digits) that signs downloaded program files; empty: no self-update")
moye_deploy_setting(OpenccFolder ""
    "Folder of OpenCC's t2s.json and s2t.json with their dictionaries; empty: the library's own data folder, relative: from the program's folder")

set(_moye_deploy_body "// Generated from the MOYE_<Name> cache variables; do not edit.\n#pragma once\n")
foreach(name IN LISTS _moye_deploy_names)
    set(value "${MOYE_${name}}")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(APPEND _moye_deploy_body "#define MOYE_DEFAULT_${name} \"${value}\"\n")
endforeach()
# Written through a copy so that an unchanged header does not trigger a rebuild.
file(WRITE ${CMAKE_BINARY_DIR}/generated/DeployDefaults.h.new "${_moye_deploy_body}")
configure_file(${CMAKE_BINARY_DIR}/generated/DeployDefaults.h.new
    ${CMAKE_BINARY_DIR}/generated/DeployDefaults.h COPYONLY)

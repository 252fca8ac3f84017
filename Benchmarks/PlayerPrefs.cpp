// The preference file of 10,000 keys: writing it beside TinyXML printing the same document,
// loading it beside TinyXML's parse alone, and Base64 beside OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock. Each pair is checked to agree before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <openssl/evp.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Linux/XmlPreferenceStore.h"

namespace
{
const int kKeys = 10000;

XmlPreferenceStore MakeStore()
{
    XmlPreferenceStore store;
    char key[32];
    for (int i = 0; i < kKeys; ++i)
    {
        snprintf(key, sizeof(key), "key %05d <&>", i);
        switch (i % 3)
        {
        case 0:
            store.SetInt(key, i * 7 - 5000);
            break;
        case 1:
            store.SetFloat(key, float(i % 4000) * 0.25f);
            break; // exact in 6 digits
        default:
            store.SetString(key, "value of a string preference number " + std::to_string(i));
            break;
        }
    }
    return store;
}

// The same document as TinyXML objects (string values already in their Base64 form).
void BuildDocument(const XmlPreferenceStore& store, TiXmlDocument& document)
{
    TiXmlElement* root = new TiXmlElement("tavlo_prefs");
    root->SetAttribute("version_major", 1);
    root->SetAttribute("version_minor", 1);
    document.LinkEndChild(root);
    for (const auto& [key, value] : store.GetEntries())
    {
        TiXmlElement* pref = new TiXmlElement("pref");
        pref->SetAttribute("name", key.c_str());
        std::string text;
        char number[64];
        switch (value.kind)
        {
        case kPrefInt:
            pref->SetAttribute("type", "int");
            text = std::to_string(value.intValue);
            break;
        case kPrefFloat:
            pref->SetAttribute("type", "float");
            snprintf(number, sizeof(number), "%g", double(value.floatValue));
            text = number;
            break;
        default:
            pref->SetAttribute("type", "string");
            Base64Encode(value.stringValue.data(), value.stringValue.size(), text);
            break;
        }
        pref->LinkEndChild(new TiXmlText(text.c_str()));
        root->LinkEndChild(pref);
    }
}

bool SameEntries(const XmlPreferenceStore& a, const XmlPreferenceStore& b)
{
    if (a.GetEntries().size() != b.GetEntries().size())
        return false;
    auto j = b.GetEntries().begin();
    for (const auto& [key, value] : a.GetEntries())
    {
        const PrefValue& other = j->second;
        if (key != j->first || value.kind != other.kind || value.intValue != other.intValue ||
            value.floatValue != other.floatValue || value.stringValue != other.stringValue)
            return false;
        ++j;
    }
    return true;
}

const XmlPreferenceStore& Store()
{
    static const XmlPreferenceStore s_Store = MakeStore();
    return s_Store;
}

void Check(bool ok, const char* what)
{
    if (!ok)
    {
        fprintf(stderr, "PlayerPrefs benchmark: %s disagree\n", what);
        abort();
    }
}

void BM_WriteXml(benchmark::State& state)
{
    const XmlPreferenceStore& store = Store();
    // What the engine writes is what TinyXML reads back.
    XmlPreferenceStore read;
    Check(read.LoadFromText(store.WriteXml()) && SameEntries(store, read), "written and read entries");
    for (auto _ : state)
    {
        std::string text = store.WriteXml();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond);

void BM_TinyXmlPrint(benchmark::State& state)
{
    const XmlPreferenceStore& store = Store();
    TiXmlDocument document;
    BuildDocument(store, document);
    TiXmlPrinter check;
    document.Accept(&check);
    XmlPreferenceStore read;
    Check(read.LoadFromText(check.CStr()) && SameEntries(store, read), "printed and stored entries");
    for (auto _ : state)
    {
        TiXmlPrinter printer;
        document.Accept(&printer);
        benchmark::DoNotOptimize(printer.CStr());
    }
}
BENCHMARK(BM_TinyXmlPrint)->Unit(benchmark::kMillisecond);

void BM_LoadFromText(benchmark::State& state)
{
    const std::string text = Store().WriteXml();
    for (auto _ : state)
    {
        XmlPreferenceStore store;
        benchmark::DoNotOptimize(store.LoadFromText(text));
    }
}
BENCHMARK(BM_LoadFromText)->Unit(benchmark::kMillisecond);

// The part of a load that is the store's own: merging an already parsed document.
void BM_ReadXml(benchmark::State& state)
{
    const std::string text = Store().WriteXml();
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    for (auto _ : state)
    {
        XmlPreferenceStore store;
        benchmark::DoNotOptimize(store.ReadXml(document));
    }
}
BENCHMARK(BM_ReadXml)->Unit(benchmark::kMillisecond);

void BM_TinyXmlParse(benchmark::State& state)
{
    const std::string text = Store().WriteXml();
    for (auto _ : state)
    {
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(document.RootElement());
    }
}
BENCHMARK(BM_TinyXmlParse)->Unit(benchmark::kMillisecond);

std::string Payload()
{
    std::string data(64 * 1024, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 7));
    return data;
}

void BM_Base64Encode(benchmark::State& state)
{
    const std::string data = Payload();
    std::string ours;
    Base64Encode(data.data(), data.size(), ours);
    std::string theirs(data.size() / 3 * 4 + 8, 0);
    theirs.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(theirs.data()),
                                         reinterpret_cast<const unsigned char*>(data.data()), int(data.size()))));
    Check(ours == theirs, "Base64 encodings");
    for (auto _ : state)
    {
        std::string out;
        Base64Encode(data.data(), data.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Base64Encode);

void BM_EvpEncodeBlock(benchmark::State& state)
{
    const std::string data = Payload();
    std::string out(data.size() / 3 * 4 + 8, 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                 reinterpret_cast<const unsigned char*>(data.data()),
                                                 int(data.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_EvpEncodeBlock);

void BM_Base64Decode(benchmark::State& state)
{
    const std::string data = Payload();
    std::string encoded;
    Base64Encode(data.data(), data.size(), encoded);
    std::string theirs(encoded.size(), 0);
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(theirs.data()),
                                  reinterpret_cast<const unsigned char*>(encoded.data()), int(encoded.size()));
    // EVP_DecodeBlock keeps the padding's zero bytes; the payload is a multiple of 3 long here.
    theirs.resize(size_t(n));
    Check(Base64Decode(encoded.data(), encoded.size()) == data && theirs.substr(0, data.size()) == data,
          "Base64 decodings");
    for (auto _ : state)
    {
        std::string out = Base64Decode(encoded.data(), encoded.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Base64Decode);

void BM_EvpDecodeBlock(benchmark::State& state)
{
    const std::string data = Payload();
    std::string encoded;
    Base64Encode(data.data(), data.size(), encoded);
    std::string out(encoded.size(), 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                 reinterpret_cast<const unsigned char*>(encoded.data()),
                                                 int(encoded.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_EvpDecodeBlock);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same document text printed: at or better than the printer.
BENCHMARK_COMPARE("BM_WriteXml", "BM_TinyXmlPrint", "<=1.0");
// A load is the peer's parse and then one walk over the parsed tree, decoding each entry into the
// store; the walk visits each element once where the parse visited each character: a quarter on
// top of the parse at most, and the walk alone (the store's own part) at most a quarter of it.
BENCHMARK_COMPARE("BM_LoadFromText", "BM_TinyXmlParse", "<=1.25");
BENCHMARK_COMPARE("BM_ReadXml", "BM_TinyXmlParse", "<=0.25");
// The same Base64 text of the same bytes.
BENCHMARK_COMPARE("BM_Base64Encode", "BM_EvpEncodeBlock", "<=1.0");
BENCHMARK_COMPARE("BM_Base64Decode", "BM_EvpDecodeBlock", "<=1.0");

// Conversions between the editor model and the engine's records: round trips through the wire's own
// encoding for every value type and patch shape, and the conversions of the engine's answers.

#include "EngineBridge/KEEngineRecordConversions.h"

#include "Model/KEPathModel.h"
#include "Model/KEResourceInfo.h"
#include "Model/KEWireConversions.h"
#include "Model/tests/KEModelTestSupport.h"

#include "Base/path.h"
#include "Base/value.h"
#include "Wire/editor_records.h"
#include "Wire/wire_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

namespace {

using namespace kemodeltest;
namespace engine = kelvo::engine;

// The request as the engine receives it: encoded by the wire's codec and decoded again.
engine::WireEditorRequest throughTheWire(const engine::WireEditorRequest& request) {
    engine::WireTransactionRequest transaction;
    transaction.id = 1;
    transaction.requests.push_back(request);
    std::size_t length = 0;
    std::uint8_t* bytes = nullptr;
    kelvo::serialize(transaction, length, bytes);
    engine::WireTransactionRequest decoded;
    kelvo::deserialize(decoded, length, bytes);
    std::free(bytes);
    return decoded.requests.at(0);
}

// The patch with what it leaves out spelled as the engine's records give it back: default editor data for
// none, the root layer node for no layer tree, the type's default for a port without a default value.
KEPortModelRef normalized(const KEPortModelRef& port) {
    KEValueRef defaultValue = port->defaultValue();
    if (!defaultValue) {
        defaultValue = KEValue::valueWithWireValue(
            engine::Value::defaultValue(kelvo::wireTypeFromKEValueType(port->typeInfo()->type())));
    }
    KEPortEditorDataRef editorData = port->editorData();
    if (!editorData) {
        editorData = KEPortEditorData::initWithDictionaryRepresentation(engine::Unstructured());
    }
    return KEPortModel::modelWithName(port->name(), port->identifier(), port->tag(), port->typeInfo(),
                                      std::move(defaultValue), std::move(editorData));
}

KEPatchModelRef normalized(const KEPatchModelRef& patch) {
    const auto ports = [](const KEPortList& list) {
        KEPortList result;
        for (const KEPortModelRef& port : list) {
            result.push_back(normalized(port));
        }
        return result;
    };
    KEPatchList subpatches;
    for (const KEPatchModelRef& subpatch : patch->subpatches()) {
        subpatches.push_back(normalized(subpatch));
    }
    return KEPatchModel::modelWithIdentifier(
        patch->identifier(), patch->builtin(), patch->prototype(), patch->type(), patch->name(),
        ports(patch->inputs()), ports(patch->outputs()), std::move(subpatches),
        patch->layerHierarchy() ? patch->layerHierarchy() : layer(0), patch->connections(),
        patch->editorData() ? patch->editorData()
                            : KEPatchEditorData::initWithDictionaryRepresentation(engine::Unstructured()));
}

KEPatchModelRef patchThroughTheWire(const KEPatchModel& patch) {
    engine::WireEditorRequest request;
    request.type = engine::WireEditorRequestType::UpdatePatch;
    request.updatePatch.patch = kelvo::wirePatchFromPatchModel(patch);
    return kelvo::patchModelFromWirePatch(throughTheWire(request).updatePatch.patch);
}

// One value of every type, media without their objects (only the opaque crosses).
std::vector<KEValueRef> valuesOfEveryType() {
    KEFloatMat4 matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i] = i * 0.25 - 1;
    }
    engine::Path path;
    path.elements.push_back({engine::PathInstruction::MoveTo, {{1, 2}}});
    path.elements.push_back({engine::PathInstruction::LineTo, {{3, -4}}});
    return {
        KEValue::valueWithFloat(-2.75),
        KEValue::valueWithFloatVec2({1, 2}),
        KEValue::valueWithFloatVec3({1, 2, 3}),
        KEValue::valueWithColor({0.1, 0.2, 0.3, 0.4}),
        KEValue::valueWithFloatMat4(matrix),
        KEValue::valueWithInteger(-9007199254740993LL),
        KEValue::valueWithBool(true),
        KEValue::valueWithImage(nullptr, 42),
        KEValue::valueWithVideoPreviewImage(nullptr, 43),
        KEValue::valueWithSoundData(nullptr, 44),
        KEValue::valueWithModelData(nullptr, 45),
        KEValue::valueWithPath(KEPathModel::modelWithEnginePath(path)),
        KEValue::valueWithPath(nullptr),
        KEValue::valueWithString("caf\xc3\xa9"),
        KEValue::valueWithUnstructured(engine::Unstructured(
            engine::Unstructured::Map{{"n", engine::Unstructured(18446744073709551615ULL)},
                                      {"list", engine::Unstructured(engine::Unstructured::Array{
                                                   engine::Unstructured(1.5), engine::Unstructured("x")})}})),
        KEValue::emptyUnstructured(),
    };
}

TEST(KEEngineRecordConversions, ValuesOfEveryTypeRoundTripThroughTheWire) {
    KEValuesMap values;
    std::uint64_t port = 100;
    for (const KEValueRef& value : valuesOfEveryType()) {
        values.emplace(port++, value);
    }
    engine::WireEditorRequest request;
    request.type = engine::WireEditorRequestType::SetValues;
    request.setValues.values = kelvo::wireValuesFromValues(values);
    const KEValuesMap back = kelvo::valuesFromWire(throughTheWire(request).setValues.values);
    ASSERT_EQ(back.size(), values.size());
    for (const auto& [identifier, value] : values) {
        const KEValueRef& returned = back.at(identifier);
        EXPECT_TRUE(returned->isEqualToKEValue(*value) ||
                    (value->type() == KEValueType::Unstructured && !value->unstructured()))
            << value->description() << " came back as " << returned->description();
        EXPECT_EQ(returned->type(), value->type());
        EXPECT_EQ(returned->hint(), 0u) << "subtypes travel only in type information";
    }
}

TEST(KEEngineRecordConversions, PatchShapesRoundTripThroughTheWire) {
    std::vector<KEValueRef> values = valuesOfEveryType();
    values.pop_back(); // a port's default without an object reads back as an empty tree, not as none
    KEPortList everyType;
    std::uint64_t port = 100;
    for (const KEValueRef& value : values) {
        everyType.push_back(makePort({.identifier = port++,
                                      .type = value->type(),
                                      .subtype = value->hint(),
                                      .tag = port,
                                      .name = "Port " + std::to_string(port),
                                      .defaultValue = value}));
    }
    const KEPortModelRef bounded = KEPortModel::modelWithName(
        "Bounded", 300, 1,
        KETypeInfo::typeInfoWithType(KEValueType::Float, 0, KEValue::valueWithFloat(-1), nullptr,
                                     KEValue::valueWithFloat(0)),
        KEValue::valueWithFloat(0.5),
        KEPortEditorData::editorDataWithHidden(true, false, std::vector<std::string>{"a", "b"}, "Style", true,
                                               7));

    KEPatchEditorData::Fields editorFields;
    editorFields.position = {3, -4};
    editorFields.hidden = true;
    editorFields.layerId = 12;
    editorFields.selectedDevice = "iPhone6";
    editorFields.libraryInfo = std::make_shared<engine::Unstructured>(engine::Unstructured::Map{
        {"version", engine::Unstructured(2LL)}, {"name", engine::Unstructured("Lib")}});

    const auto leaf = [](std::uint64_t identifier, std::uint64_t builtin = 1000) {
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.math.add",
                          .name = "Add " + std::to_string(identifier),
                          .inputs = {makePort({.identifier = identifier * 10 + 1, .name = "A"}),
                                     makePort({.identifier = identifier * 10 + 2, .name = "B"})},
                          .outputs = {makePort({.identifier = identifier * 10 + 3, .tag = 1, .name = "Sum"})},
                          .builtin = builtin});
    };
    const auto layerPatch = [](std::uint64_t identifier, std::uint64_t builtin) {
        return makePatch({.identifier = identifier,
                          .prototype = "builtin.layer",
                          .type = KEPatchType::Layer,
                          .name = "Layer " + std::to_string(identifier),
                          .builtin = builtin});
    };
    const KEPatchModelRef inner =
        makePatch({.identifier = 50,
                   .name = "Inner",
                   .inputs = {makePort({.identifier = 501, .name = "In"})},
                   .subpatches = {leaf(51), leaf(52)},
                   .connections = {connect(501, 50, 511, 51), connect(513, 51, 521, 52)}});

    const struct {
        const char* name;
        KEPatchModelRef patch;
    } shapes[] = {
        {"empty", makePatch({.identifier = 1, .name = "Empty"})},
        {"ports of every type",
         makePatch({.identifier = 2, .name = "Ports", .inputs = everyType, .outputs = {bounded}})},
        {"nested groups with connections", makePatch({.identifier = 3,
                                                      .name = "Outer",
                                                      .subpatches = {inner, leaf(60)},
                                                      .connections = {connect(603, 60, 501, 50)}})},
        {"layers with masks",
         makePatch({.identifier = 4,
                    .name = "Layers",
                    .subpatches = {layerPatch(70, 7000), layerPatch(71, 7010), layerPatch(72, 7004)},
                    .layerHierarchy = layer(0, {layer(70, {layer(71)}, {layer(72)})})})},
        {"editor data", makePatch({.identifier = 5,
                                   .name = "Edited",
                                   .inputs = {bounded},
                                   .editorData = KEPatchEditorData::editorDataWithFields(editorFields)})},
        {"large builtin and identifiers",
         makePatch({.identifier = 18446744073709551615ULL, .name = "Max", .builtin = 65535})},
    };
    for (const auto& shape : shapes) {
        const KEPatchModelRef back = patchThroughTheWire(*shape.patch);
        EXPECT_TRUE(back->isEqualToPatch(*normalized(shape.patch))) << shape.name << "\n"
                                                                    << back->debugDescription() << "\n"
                                                                    << shape.patch->debugDescription();
    }
}

TEST(KEEngineRecordConversions, SerializedMembersToTheWireAndBack) {
    const std::vector<std::uint8_t> graph = {'g', 0, 0xff, 'h'};
    const KESerializedMembers members = {
        {"graph", graph},
        {"resources/12.png", std::string("/cache/12.png")},
        {"resources/13.json", std::vector<std::uint8_t>{'/', 'x'}},
    };
    const kelvo::WireMembers wire = kelvo::serializedToWireMembers(members);
    EXPECT_EQ(wire.at("graph"), graph);
    EXPECT_EQ(wire.at("resources/12.png"),
              (std::vector<std::uint8_t>{'/', 'c', 'a', 'c', 'h', 'e', '/', '1', '2', '.', 'p', 'n', 'g'}));
    EXPECT_EQ(wire.at("resources/13.json"), (std::vector<std::uint8_t>{'/', 'x'}));

    kelvo::WireMembers answer = wire;
    answer["resources/bad"] = {0xc3, 0x28};
    answer[std::string("resources/\xff")] = {'a'};
    const KESerializedMembers back = kelvo::serializedMembersFromWire(answer);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(back.at("graph")), graph) << "the graph stays bytes";
    EXPECT_EQ(std::get<std::string>(back.at("resources/12.png")), "/cache/12.png");
    EXPECT_EQ(std::get<std::string>(back.at("resources/13.json")), "/x");
    EXPECT_FALSE(back.contains("resources/bad")) << "contents that are no text are left out";
    EXPECT_EQ(back.size(), 3u);
}

TEST(KEEngineRecordConversions, ResourceReferencesBecomeResourceInfos) {
    const auto reference = [](engine::Type type) {
        engine::ResourceReference resource;
        resource.id = 77;
        resource.type = type;
        resource.imageFormat = engine::ImageFormatPNG;
        resource.mediaContainer = engine::MediaContainerMP4;
        resource.width = 640;
        resource.height = 480;
        resource.scale = 2;
        resource.duration = 1.5;
        resource.name = "clip";
        resource.filePath = "/cache/77.mp4";
        resource.previewPath = "/cache/77.preview.png";
        return resource;
    };
    const struct {
        engine::Type engineType;
        KEResourceType type;
        std::uint64_t container;
    } rows[] = {
        {engine::TypeImage, KEResourceType::Image, engine::ImageFormatPNG},
        {engine::TypeVideo, KEResourceType::Video, engine::MediaContainerMP4},
        {engine::TypeSound, KEResourceType::Sound, engine::MediaContainerMP4},
        {engine::TypeModel, KEResourceType::Model, 0},
        {engine::TypeUnstructured, KEResourceType::DataFile, 0},
    };
    for (const auto& row : rows) {
        const std::vector<KEResourceInfoRef> infos =
            kelvo::resourceInfosFromReferences({reference(row.engineType)}, "com.orvanta.lattix.composition");
        ASSERT_EQ(infos.size(), 1u);
        const KEResourceInfo& info = *infos[0];
        EXPECT_EQ(info.opaque(), 77u);
        EXPECT_EQ(info.type(), row.type);
        EXPECT_EQ(info.containerType(), row.container);
        EXPECT_EQ(info.size(), (KESize{640, 480}));
        EXPECT_EQ(info.scale(), 2.0);
        EXPECT_EQ(info.duration(), 1.5);
        EXPECT_EQ(info.name(), "clip");
        EXPECT_EQ(info.documentType(), "com.orvanta.lattix.composition");
        EXPECT_EQ(info.URLForType(KEResourceURLType::File), "/cache/77.mp4");
        EXPECT_FALSE(info.hasURLForType(KEResourceURLType::Bookmark)) << "an empty path gives no file";
        EXPECT_EQ(info.URLForType(KEResourceURLType::Preview), "/cache/77.preview.png");
    }
    EXPECT_FALSE(
        kelvo::resourceInfosFromReferences({reference(engine::TypeImage)}, std::nullopt)[0]->documentType());
}

TEST(KEEngineRecordConversions, AnswersOfFailureBecomeErrors) {
    using Kind = engine::WireEditorRequestType;
    const auto answer = [](Kind kind) {
        engine::WireEditorResponse response;
        response.id = 9;
        response.type = kind;
        return response;
    };
    const struct {
        const char* name;
        engine::WireEditorResponse response;
        std::int64_t code; // 0: no failure
    } rows[] = {
        {"setting",
         [&] {
             auto r = answer(Kind::SetConfig);
             r.setConfig.status = -1;
             return r;
         }(),
         1},
        {"value",
         [&] {
             auto r = answer(Kind::SetValue);
             r.setValue.status = -1;
             return r;
         }(),
         1},
        {"values",
         [&] {
             auto r = answer(Kind::SetValues);
             r.setValues.status = 3;
             return r;
         }(),
         1},
        {"overrides",
         [&] {
             auto r = answer(Kind::SetOverrideValues);
             r.setOverrideValues.status = -1;
             return r;
         }(),
         1},
        {"clear",
         [&] {
             auto r = answer(Kind::ClearValue);
             r.clearValue.status = -1;
             return r;
         }(),
         1},
        {"library patch",
         [&] {
             auto r = answer(Kind::UpdateLibraryPatch);
             r.updateLibraryPatch.errorCode = engine::ErrorCode::VersionTooNew;
             r.updateLibraryPatch.message = "too new";
             return r;
         }(),
         102},
        {"document",
         [&] {
             auto r = answer(Kind::Deserialize);
             r.deserialize.errorCode = engine::ErrorCode::VersionTooOld;
             r.deserialize.message = "too old";
             return r;
         }(),
         101},
        {"successful setting", answer(Kind::SetConfig), 0},
        {"a status of another kind",
         [&] {
             auto r = answer(Kind::Serialize);
             r.setValue.status = -1;
             return r;
         }(),
         0},
        {"observation", answer(Kind::Invalid), 0},
    };
    for (const auto& row : rows) {
        const std::optional<KEError> error = kelvo::engineFailureOf(row.response);
        ASSERT_EQ(error.has_value(), row.code != 0) << row.name;
        if (error) {
            EXPECT_EQ(error->domain, engineErrorDomain) << row.name;
            EXPECT_EQ(error->code, row.code) << row.name;
        }
    }
    auto document = answer(Kind::Deserialize);
    document.deserialize.errorCode = engine::ErrorCode::UnreadableGraph;
    document.deserialize.message = "no graph";
    EXPECT_EQ(kelvo::engineFailureOf(document)->message, "Could not open document");
    EXPECT_EQ(kelvo::engineFailureOf(document)->recoverySuggestion, "no graph");
}

// Kinds whose records have no status are answered as failed with kind 0; the bridge knows what it asked.
TEST(KEEngineRecordConversions, AnAnswerOfKindZeroToAnotherKindIsAFailure) {
    using Kind = engine::WireEditorRequestType;
    engine::WireEditorResponse notCarriedOut;
    notCarriedOut.id = 7;
    notCarriedOut.type = Kind::Invalid;
    for (const Kind asked : {Kind::UpdatePatch, Kind::GetBuiltins, Kind::GetSubGraph, Kind::Reset}) {
        const std::optional<KEError> error = kelvo::engineFailureOf(notCarriedOut, asked);
        ASSERT_TRUE(error.has_value()) << static_cast<int>(asked);
        EXPECT_EQ(error->domain, engineErrorDomain);
        EXPECT_EQ(error->code, KEEngineBridgeErrorRequestFailed);
        // Named by kind, not by the request's identifier.
        EXPECT_EQ(error->recoverySuggestion,
                  "The engine answered " + engine::editorRequestName(asked) + " as not carried out.");

        engine::WireEditorResponse carriedOut = notCarriedOut;
        carriedOut.type = asked;
        EXPECT_FALSE(kelvo::engineFailureOf(carriedOut, asked).has_value()) << static_cast<int>(asked);
    }
    EXPECT_FALSE(kelvo::engineFailureOf(notCarriedOut, Kind::ObserveExecution).has_value());
    EXPECT_FALSE(kelvo::engineFailureOf(notCarriedOut).has_value());
}

TEST(KEEngineRecordConversions, ObservationAnswers) {
    engine::WireEditorResponse response;
    response.requestPerformance = {0.5, 0.25, 9, 9};
    response.responsePerformance = {9, 9, 0.125, 9};
    engine::WireObserveExecutionResponse& payload = response.observeExecution;
    payload.values = {{1, engine::Value(2.5)}, {2, engine::Value(true)}};
    payload.loopCounts = {{1, 3}};
    payload.fullLoopValues = {{1, {engine::Value(1.0), engine::Value(2.0), engine::Value(3.0)}}};
    payload.backwardsEdges = {engine::Connection{10, 11, 12, 13}};
    payload.executionOrder = {12, 10};
    payload.performance = {0.0625, 9, 9, 0.03125};

    const KEExecutionObservation observation = kelvo::observationFromWire(response);
    EXPECT_EQ(observation.portValues.at(1)->floatValue(), 2.5);
    EXPECT_EQ(observation.portValues.at(2)->type(), KEValueType::Bool);
    EXPECT_EQ(observation.loopCounts, (std::map<std::uint64_t, std::int64_t>{{1, 3}}));
    ASSERT_EQ(observation.fullLoopValues.at(1).size(), 3u);
    EXPECT_EQ(observation.fullLoopValues.at(1)[2]->floatValue(), 3.0);
    ASSERT_EQ(observation.backwardsEdges.size(), 1u);
    EXPECT_EQ(observation.backwardsEdges[0], kelvo::connectionModelFromWireConnection({10, 11, 12, 13}));
    EXPECT_EQ(observation.executionOrder, (KEIdentifierList{12, 10}));
    EXPECT_EQ(observation.timing, (KERequestTiming{0.25, 0, 0.0625, 0, 0.125, 0.03125}));

    const KEExecutionObservation empty = kelvo::observationFromWire(engine::WireEditorResponse{});
    EXPECT_TRUE(empty.portValues.empty() && empty.loopCounts.empty() && empty.fullLoopValues.empty() &&
                empty.backwardsEdges.empty() && empty.executionOrder.empty());
}

// Successive answers through one converter: each frame's values are those valuesFromWire makes, and a port
// whose engine value kept its bits keeps the editor object of the frame before.
TEST(KEEngineRecordConversions, ObservedValuesKeepTheirObjectWhileTheirBitsStay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::map<std::uint64_t, engine::Value> values;
        std::set<std::uint64_t> kept; // ports whose object is the previous frame's
    } frames[] = {
        {"first frame", {{2, engine::Value(1.0)}, {4, engine::Value(0.0)}, {6, engine::Value(nan)}}, {}},
        {"unchanged", {{2, engine::Value(1.0)}, {4, engine::Value(0.0)}, {6, engine::Value(nan)}}, {2, 4, 6}},
        {"negative zero and a changed number",
         {{2, engine::Value(1.5)}, {4, engine::Value(-0.0)}, {6, engine::Value(nan)}},
         {6}},
        {"ports added before, between and after",
         {{1, engine::Value(7.0)},
          {2, engine::Value(1.5)},
          {3, engine::Value(true)},
          {4, engine::Value(-0.0)},
          {9, engine::Value(engine::FloatVec2{1, 2})}},
         {2, 4}},
        {"a port gone and the same bits as another type",
         {{1, engine::Value(7LL)}, {2, engine::Value(1.5)}, {9, engine::Value(engine::FloatVec2{1, 2})}},
         {2, 9}},
        {"a vector component changes", {{9, engine::Value(engine::FloatVec2{1, -0.0})}}, {}},
        {"a port comes back",
         {{4, engine::Value(-0.0)}, {9, engine::Value(engine::FloatVec2{1, -0.0})}},
         {9}},
        {"nothing", {}, {}},
        {"after nothing", {{9, engine::Value(engine::FloatVec2{1, -0.0})}}, {}},
    };
    kelvo::ObservedValueConverter converter;
    KEValuesMap previous;
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        const KEValuesMap expected = kelvo::valuesFromWire(frame.values);
        const KEValuesMap converted = converter.convert(frame.values);
        ASSERT_EQ(converted.size(), expected.size());
        for (const auto& [port, value] : expected) {
            const KEValueRef& got = converted.at(port);
            EXPECT_EQ(got->type(), value->type()) << port;
            EXPECT_EQ(std::signbit(got->floatValue()), std::signbit(value->floatValue())) << port;
            EXPECT_TRUE(got->isEqualToKEValue(*value) || std::isnan(value->floatValue())) << port;
            EXPECT_EQ(got->floatVec2Value().y == 0 && std::signbit(got->floatVec2Value().y),
                      value->floatVec2Value().y == 0 && std::signbit(value->floatVec2Value().y))
                << port;
            const bool sameObject = previous.contains(port) && previous.at(port) == got;
            EXPECT_EQ(sameObject, frame.kept.contains(port)) << port;
        }
        previous = converted;
    }
}

// The observation taken through a converter carries everything the plain conversion gives.
TEST(KEEngineRecordConversions, ObservationAnswersThroughAConverter) {
    engine::WireEditorResponse response;
    response.responsePerformance = {9, 9, 0.125, 9};
    response.observeExecution.values = {{1, engine::Value(2.5)}, {2, engine::Value(true)}};
    response.observeExecution.loopCounts = {{1, 3}};
    response.observeExecution.executionOrder = {12, 10};
    response.observeExecution.performance = {0.0625, 9, 9, 0.03125};
    const KEExecutionObservation plain = kelvo::observationFromWire(response);

    kelvo::ObservedValueConverter converter;
    engine::WireEditorResponse taken = response;
    const KEExecutionObservation observation = kelvo::observationFromWire(taken, converter);
    ASSERT_EQ(observation.portValues.size(), 2u);
    EXPECT_EQ(observation.portValues.at(1)->floatValue(), 2.5);
    EXPECT_EQ(observation.portValues.at(2)->type(), KEValueType::Bool);
    EXPECT_EQ(observation.loopCounts, plain.loopCounts);
    EXPECT_EQ(observation.executionOrder, plain.executionOrder);
    EXPECT_EQ(observation.timing, plain.timing);
}

} // namespace

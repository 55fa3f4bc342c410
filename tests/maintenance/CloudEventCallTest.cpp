#include "maintenance/CloudEventCall.h"

#include "FakeCloud.h"
#include "platform/Base64.h"
#include "platform/HttpClient.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

using namespace cloud;

namespace {

const EventGroup EventosOne{
    "EventosOne",
    "TDataServerMethods.EventosOne",
    {{"PostTelefone",
      {{"CNPJ", Direction::odIN, ValueType::ovString},
       {"Registro", Direction::odIN, ValueType::ovString},
       {"JsonData", Direction::odOUT, ValueType::ovString},
       {"Mensagem", Direction::odOUT, ValueType::ovString},
       {"Result", Direction::odOUT, ValueType::ovBoolean}}}},
};

// A file event: a name and the file's bytes.
const EventDecl EnviaArquivo{"EnviaBackupNuvemParticionado",
                             {{"Nome", Direction::odIN, ValueType::ovString},
                              {"Arquivo", Direction::odIN, ValueType::ovBlob},
                              {"Result", Direction::odOUT, ValueType::ovBoolean}}};
const EventGroup EventosArquivo{"EventosArquivo", "TDataServerMethods.EventosArquivo", {EnviaArquivo}};

const char* const ServerEventB64 = "VERhdGFTZXJ2ZXJNZXRob2RzLkV2ZW50b3NPbmU=";

std::string TextPart(const std::string& boundary, const std::string& name, const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
           QuotedPrintable(value) + "\r\n";
}

EventParams PostTelefone(const std::string& numbers) {
    EventParams params(EventosOne.Event("PostTelefone"));
    params.ByName("CNPJ").SetString("12345678000195");
    params.ByName("Registro").SetString("REG-1");
    params.ByName("JsonData").SetString(numbers);
    return params;
}

Endpoint LocalEndpoint(int port, std::string password = "segredo") {
    Endpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = port;
    endpoint.user = "Usuario";
    endpoint.password = std::move(password);
    endpoint.userAgent = "Agente/1.0";
    return endpoint;
}

} // namespace

TEST(QuotedPrintable, EncodesLikeTheMailStandard) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"", ""},
        {"{\"a\":\"Zg==\"}", "{\"a\":\"Zg=3D=3D\"}"},
        {"a b", "a b"},
        {"fim ", "fim=20"},                    // a blank at the very end is encoded
        {"ç", "=C3=A7"},
        {"a\r\nb", "a=0D=0Ab"},
        {std::string(75, 'x'), std::string(75, 'x')},
        {std::string(76, 'x'), std::string(75, 'x') + "=\r\nx"},
        {std::string(74, 'x') + "=", std::string(74, 'x') + "=\r\n=3D"},  // an escape never splits
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintable(c.in), c.out) << c.in;

    const std::string longText(1000, '=');
    const std::string encoded = QuotedPrintable(longText);
    size_t start = 0;
    for (size_t end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u);
    EXPECT_EQ(fakes::QuotedPrintableDecode(encoded), longText);
}

TEST(ParamJson, MembersInOrderWithTheServersSeparatorsPerValueType) {
    const EventDecl event{"Todos",
                          {{"Nome", Direction::odIN, ValueType::ovString},
                           {"Parte", Direction::odIN, ValueType::ovInteger},
                           {"Result", Direction::odOUT, ValueType::ovBoolean},
                           {"Valor", Direction::odINOUT, ValueType::ovFloat},
                           {"BkpDataHora", Direction::odIN, ValueType::ovDateTime},
                           {"Arquivo", Direction::odIN, ValueType::ovBlob},
                           {"result", Direction::odOUT, ValueType::ovBlob}}};
    EventParams params(event);
    params.ByName("Nome").SetString("Açaí");
    params.ByName("Parte").SetInteger(-3);
    params.ByName("Valor").SetFloat(2.5);
    params.ByName("BkpDataHora").SetDateTime(platform::TDateTime{25569.0 + 1.5});  // 02/01/1970 12:00
    params.ByName("Arquivo").SetBlob(std::string("\x00\xFF", 2));

    const std::pair<const char*, std::string> cases[] = {
        {"Nome", R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "NOME":"QcOnYcOt"})"},
        {"Parte", R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"false", "ValueType":"ovInteger", "PARTE":-3})"},
        {"Result", R"({"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", "ValueType":"ovBoolean", "RESULT":null})"},
        {"Valor", R"({"ObjectType":"toParam", "Direction":"odINOUT", "Encoded":"false", "ValueType":"ovFloat", "VALOR":2.5})"},
        {"BkpDataHora", R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"false", "ValueType":"ovDateTime", "BKPDATAHORA":"129600"})"},
        {"Arquivo", R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovBlob", "ARQUIVO":"AP8="})"},
    };
    for (const auto& [name, json] : cases) EXPECT_EQ(ParamJson(params.ByName(name)), json) << name;
    // Two declared names that differ only in case are one parameter to the server.
    EXPECT_EQ(&params.ByName("result"), &params.ByName("Result"));
    EXPECT_THROW(params.ByName("Inexistente"), std::out_of_range);
}

TEST(EventRequest, PostTelefoneIsSentExactlyAsTheServersOwnClientSendsIt) {
    const std::string boundary = "--------123456789012345";
    const std::string numbers = R"([{"numero":"11987654321","whatsapp":0}])";
    Endpoint endpoint = LocalEndpoint(299);
    endpoint.host = "nuvem.exemplo";
    const WireRequest request = BuildEventRequest(endpoint, EventosOne, PostTelefone(numbers), boundary);

    EXPECT_EQ(request.url, "http://nuvem.exemplo:299/PostTelefone");
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "multipart/form-data; boundary=" + boundary},
        {"Content-Encoding", "multipart/form-data"},
        {"Accept", "application/json"},
        {"User-Agent", "Agente/1.0"},
        {"Authorization", "Basic VXN1YXJpbzpzZWdyZWRv"},
    };
    EXPECT_EQ(request.headers, headers);

    const std::string numbersB64 = platform::Base64Encode(numbers);
    const std::string expected =
        TextPart(boundary, "dwservereventname",
                 std::string(R"({"ObjectType":"toObject", "Direction":"odINOUT", "Encoded":"true", "ValueType":"ovString", "dwservereventname":")") +
                     ServerEventB64 + "\"}") +
        TextPart(boundary, "datacompression", "false") + TextPart(boundary, "dwassyncexec", "false") +
        TextPart(boundary, "dwencodestrings", "true") + TextPart(boundary, "binaryrequest", "false") +
        TextPart(boundary, "dwusecript", "false") +
        TextPart(boundary, "CNPJ", R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "CNPJ":"MTIzNDU2NzgwMDAxOTU="})") +
        TextPart(boundary, "REGISTRO", R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "REGISTRO":"UkVHLTE="})") +
        TextPart(boundary, "JSONDATA", R"({"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", "ValueType":"ovString", "JSONDATA":")" + numbersB64 + "\"}") +
        TextPart(boundary, "MENSAGEM", R"({"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", "ValueType":"ovString", "MENSAGEM":null})") +
        TextPart(boundary, "RESULT", R"({"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", "ValueType":"ovBoolean", "RESULT":null})") +
        TextPart(boundary, "DWSERVEREVENTNAME",
                 std::string(R"({"ObjectType":"toParam", "Direction":"odIN", "Encoded":"true", "ValueType":"ovString", "DWSERVEREVENTNAME":")") +
                     ServerEventB64 + "\"}") +
        "--" + boundary + "--\r\n";
    EXPECT_EQ(request.Body(), expected);
    EXPECT_EQ(request.BodySize(), expected.size());
    // The long parameter lines really are wrapped.
    EXPECT_NE(request.Body().find("=\r\n"), std::string::npos);
}

TEST(EventRequest, ABlobGoesAsItsBase64MadeWhileTheBodyIsReadInAnySteps) {
    constexpr std::size_t kPasso = 3 * 16 * 1024;  // the reader's step
    for (const std::size_t tamanho : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kPasso - 1, kPasso, kPasso + 1,
                                      3 * kPasso + 2}) {
        std::string bytes(tamanho, '\0');
        for (std::size_t i = 0; i < tamanho; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
        EventParams params(EnviaArquivo);
        params.ByName("Nome").SetString("v.z01");
        params.ByName("Arquivo").SetBlob(bytes);
        const WireRequest request = BuildEventRequest(LocalEndpoint(299), EventosArquivo, params, "--------1");
        const std::string body = request.Body();
        EXPECT_NE(body.find("Content-Transfer-Encoding: binary\r\n\r\n" + ParamJson(params.ByName("Arquivo")) + "\r\n"),
                  std::string::npos)
            << tamanho;
        EXPECT_EQ(body.size(), request.BodySize()) << tamanho;
        for (const std::size_t passo : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
            BodyReader reader(request.pieces);
            std::string lido;
            std::string buffer(passo, '\0');
            for (std::size_t n; (n = reader.Read(buffer.data(), passo)) > 0;) lido.append(buffer, 0, n);
            EXPECT_EQ(lido, body) << tamanho << " read by " << passo;
        }
    }
}

TEST(EventAnswer, ReadsOutputsAndTheEventResult) {
    const std::string answerNumbers = R"([{"numero":"11987654321","whatsapp":1}])";
    const std::string body = R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"true", "ValueType":"ovString", "JSONDATA":")" +
                             platform::Base64Encode(answerNumbers) +
                             R"("}, {"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"false", "ValueType":"ovBoolean", "RESULT":true}], "RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}]})";
    EventParams params = PostTelefone("[]");
    const EventAnswer answer = ReadEventAnswer(body, params);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(params.ByName("JsonData").AsString(), answerNumbers);
    EXPECT_TRUE(params.ByName("Result").AsBoolean());
    EXPECT_TRUE(params.ByName("Mensagem").IsNull());
    EXPECT_EQ(params.ByName("CNPJ").AsString(), "12345678000195");  // inputs are not overwritten

    struct Case { std::string body; std::string error; };
    const Case failures[] = {
        {R"({"PARAMS":[], "RESULT":[{"MESSAGE":"ERRO",  "RESULT":"Empresa não cadastrada"}]})",
         R"({"MESSAGE":"ERRO","RESULT":"Empresa não cadastrada"})"},
        {R"({"PARAMS":[], "RESULT":["Falha interna"]})", "Falha interna"},
        {R"({"PARAMS":[], "RESULT":[]})", "Resposta sem resultado do evento"},
    };
    for (const auto& c : failures) {
        EventParams other = PostTelefone("[]");
        const EventAnswer failed = ReadEventAnswer(c.body, other);
        EXPECT_FALSE(failed.success) << c.body;
        EXPECT_EQ(failed.error, c.error);
    }
    for (const char* bad : {"<html>erro</html>", "", "[]", R"({"PARAMS":[]})"}) {
        EventParams other = PostTelefone("[]");
        EXPECT_THROW(ReadEventAnswer(bad, other), std::runtime_error) << bad;
    }
}

TEST(EventAnswer, AnswersNestedBeyondTheLimitAreMalformed) {
    const auto nested = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
    // The envelope takes two levels (the answer object and its RESULT array).
    const int inside = platform::kProfundidadeMaximaJson - 2;
    struct Case { const char* what; std::string body; bool malformed; };
    const Case cases[] = {
        {"event result at the limit", R"({"PARAMS":[], "RESULT":[)" + nested(inside) + "]}", false},
        {"event result one level deeper", R"({"PARAMS":[], "RESULT":[)" + nested(inside + 1) + "]}", true},
        {"event result 100,000 levels deep", R"({"PARAMS":[], "RESULT":[)" + nested(100000) + "]}", true},
        {"parameter value 100,000 levels deep",
         R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"false", "ValueType":"ovString", "JSONDATA":)" +
             nested(100000) + R"(}], "RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}]})",
         true},
    };
    for (const auto& c : cases) {
        EventParams params = PostTelefone("[]");
        if (!c.malformed) {
            EXPECT_EQ(ReadEventAnswer(c.body, params).error, nested(inside)) << c.what;
            continue;
        }
        try {
            ReadEventAnswer(c.body, params);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Resposta do servidor em formato inesperado (JSON com mais de"))
                << c.what << ": " << e.what();
        }
    }
}

TEST(SendEvent, ACallThatWasNotSentSaysWhy) {
    int closedPort = 0;
    {
        fakes::FakeCloud gone("Usuario", "segredo");
        closedPort = gone.Port();
    }
    Endpoint unknownHost = LocalEndpoint(299);
    unknownHost.host = "nuvem.invalid";
    struct Case { const char* what; Endpoint endpoint; const char* cause; };
    const Case cases[] = {
        {"refused", LocalEndpoint(closedPort), "Connection refused"},
        {"unknown host", unknownHost, "nuvem.invalid"},
    };
    for (const auto& c : cases) {
        EventParams params = PostTelefone("[]");
        const CallOutcome outcome = SendEvent(c.endpoint, EventosOne, params);
        EXPECT_FALSE(outcome.sent) << c.what;
        EXPECT_NE(outcome.error.find(c.cause), std::string::npos) << c.what << ": " << outcome.error;
    }
}

TEST(SendEvent, AnAnswerPastTheSizeLimitIsNotReadWhole) {
    fakes::FakeCloud cloud("Usuario", "segredo");
    cloud.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall&) {
        fakes::CloudAnswer answer;
        answer.rawBody = std::string(platform::kMaxHttpResponseBytes + 1, ' ');
        return answer;
    });
    EventParams params = PostTelefone("[]");
    EXPECT_THROW(SendEvent(LocalEndpoint(cloud.Port()), EventosOne, params), platform::HttpResponseTooLarge);
}

TEST(SendEvent, RoundTripThroughTheCloudServer) {
    fakes::FakeCloud cloud("Usuario", "segredo");
    cloud.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall& call) {
        return fakes::CloudAnswer().Set("JSONDATA", call.Param("JSONDATA").Text() + " ok").Set("RESULT", true);
    });
    EventParams params = PostTelefone("[1]");
    const CallOutcome outcome = SendEvent(LocalEndpoint(cloud.Port()), EventosOne, params);

    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(params.ByName("JsonData").AsString(), "[1] ok");
    EXPECT_TRUE(params.ByName("Result").AsBoolean());
    ASSERT_TRUE(cloud.Errors().empty()) << cloud.Errors().front();
    const auto calls = cloud.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].serverEventName, "TDataServerMethods.EventosOne");
    EXPECT_EQ(calls[0].Param("CNPJ").Text(), "12345678000195");
    EXPECT_EQ(calls[0].Param("REGISTRO").Text(), "REG-1");
    EXPECT_EQ(calls[0].contentEncoding, "multipart/form-data");
    EXPECT_EQ(calls[0].userAgent, "Agente/1.0");
    const std::vector<std::string> order = {"dwservereventname", "datacompression", "dwassyncexec", "dwencodestrings",
                                            "binaryrequest", "dwusecript", "CNPJ", "REGISTRO", "JSONDATA",
                                            "MENSAGEM", "RESULT", "DWSERVEREVENTNAME"};
    EXPECT_EQ(calls[0].partNames, order);
}

TEST(SendEvent, ABlobArrivesWhole) {
    fakes::FakeCloud cloud("Usuario", "segredo");
    cloud.StoreBackupVolumes();
    std::string bytes(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 9));
    EventParams params(EnviaArquivo);
    params.ByName("Nome").SetString("v.z01");
    params.ByName("Arquivo").SetBlob(bytes);
    const CallOutcome outcome = SendEvent(LocalEndpoint(cloud.Port()), EventosArquivo, params);
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(params.ByName("Result").AsBoolean());
    ASSERT_TRUE(cloud.Errors().empty()) << cloud.Errors().front();
    EXPECT_TRUE(cloud.BackupVolumes().at("v.z01") == bytes);
}

TEST(SendEvent, FailuresOfTheExchange) {
    fakes::FakeCloud cloud("Usuario", "segredo");
    cloud.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall& call) {
        fakes::CloudAnswer answer;
        if (call.Param("JSONDATA").Text() == "html") answer.rawBody = "<html>erro</html>";
        if (call.Param("JSONDATA").Text() == "500") answer.status = 500;
        return answer;
    });

    {   // wrong login: the status line is the error text
        EventParams params = PostTelefone("[]");
        const CallOutcome outcome = SendEvent(LocalEndpoint(cloud.Port(), "errada"), EventosOne, params);
        EXPECT_TRUE(outcome.sent);
        EXPECT_EQ(outcome.error, "HTTP/1.1 401 Unauthorized");
    }
    {
        EventParams params = PostTelefone("500");
        EXPECT_EQ(SendEvent(LocalEndpoint(cloud.Port()), EventosOne, params).error, "HTTP/1.1 500 Internal Server Error");
    }
    {
        EventParams params = PostTelefone("html");
        EXPECT_THROW(SendEvent(LocalEndpoint(cloud.Port()), EventosOne, params), std::runtime_error);
    }
    int closedPort = 0;
    {
        fakes::FakeCloud gone("Usuario", "segredo");
        closedPort = gone.Port();
    }
    EventParams params = PostTelefone("[]");
    const CallOutcome refused = SendEvent(LocalEndpoint(closedPort), EventosOne, params);
    EXPECT_FALSE(refused.sent);
    EXPECT_TRUE(params.ByName("Result").IsNull());
}

TEST(FakeCloud, RefusesParametersWhoseMembersAreOutOfOrder) {
    fakes::FakeCloud cloud("u", "p");
    cloud.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall&) { return fakes::CloudAnswer(); });
    const std::string boundary = "xyz";
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + std::to_string(cloud.Port()) + "/PostTelefone";
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                       {"Authorization", "Basic " + platform::Base64Encode("u:p")}};
    request.body = TextPart(boundary, "CNPJ", R"({"ObjectType":"toParam", "Encoded":"true", "Direction":"odIN", "ValueType":"ovString", "CNPJ":"MQ=="})") +
                   "--" + boundary + "--\r\n";
    EXPECT_EQ(platform::SendHttp(request).status, 400);
    ASSERT_EQ(cloud.Errors().size(), 1u);
    EXPECT_NE(cloud.Errors()[0].find("member Encoded where Direction belongs"), std::string::npos);
}

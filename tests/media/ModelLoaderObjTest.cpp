/*
 * Writes small model and material files into temporary folders, loads them through ModelLoaderObj
 * and compares the resulting parts with values worked out by hand. Most tests run a table of
 * cases, each with its own folder and log capture, so files and log lines of one case do not reach
 * the next. Loads go through loadFromFile, which fills a given model and throws on a fault, or
 * through loadModelFile, which answers a fault with a null pointer. The WARN and ERROR lines are
 * compared as whole lists, so an extra line fails a test just as a missing one does. The last two
 * tests look at the vertex lists made from a part.
 */
#include "media/ModelLoaderObj.h"

#include "media/VertexList.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <array>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Media::ModelBuffer;
using Media::ModelLoaderObj;
using Media::ModelVertex;

using Files = std::map<std::string, std::string>;

// A model file with its neighbours in a fresh folder; "png" is the only picture extension.
struct ModelFolder {
    // Names may hold folders, such as "mats/m.mtl"; the cases rely on writeFile making those
    // folders on the way.
    explicit ModelFolder(const Files& files) {
        for (const auto& [name, bytes] : files)
            folder.writeFile(name, bytes);
    }
    // Exceptions pass through to the test. The model belongs to the caller and may already hold an
    // earlier load.
    void load(ModelBuffer& model, bool adjust, const std::string& name = "m.obj") const {
        loader().loadFromFile(model, folder.wide(name), adjust);
    }
    // Each call makes a fresh loader, so materials and the library count of one load cannot affect
    // another. The predicate receives the extension without its dot, which is why it compares with
    // "png".
    static ModelLoaderObj loader() {
        return ModelLoaderObj([](std::u16string_view extension) { return extension == u"png"; });
    }

    // Open to the tests, which build the expected paths from it and add or replace files after
    // construction. The constructor's body writes through it.
    TestSupport::TempFolder folder;
};

// Positions 1..4 of a unit square at z 0 (y as written), two texture coordinates and two normals.
const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.5\nvt 1 0\nvn 0 0 1\nvn 0 1 0\n";

// Keeps the order of the vertex list, three entries to a triangle, so comparing the result checks
// the winding of the faces as well as their coordinates.
std::vector<std::array<float, 3>> positionsOf(const Media::ModelObject& object) {
    std::vector<std::array<float, 3>> out;
    for (const ModelVertex& v : object.vertices)
        out.push_back({v.x, v.y, v.z});
    return out;
}

TEST(ModelFiles, OnlyTheObjExtensionInAnyCaseIsAModel) {
    // A bare "obj" is a name without an extension, and "f.obj.txt" shows that only the last
    // extension counts.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"a.obj", true}, {u"/x/B.OBJ", true}, {u"c.Obj", true},      {u"d.objx", false},
        {u"obj", false},  {u"e.png", false},   {u"f.obj.txt", false},
    };
    // The message shows just the first character of the path. That is enough to tell the cases
    // apart, because each path in the table begins with a different one.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ModelLoaderObj::isModelFile(path), expected) << std::string(path, path + 1);
}

// Faces are fans, fields read as written, and adjusting reverses the order and turns z and v around.
TEST(ModelFiles, FacesBecomeTrianglesOfTheirCorners) {
    // The positions are listed in the order of the loaded vertices, while firstUv and firstNormal
    // belong to the first corner written in the face, wherever the load has put it.
    struct Case {
        const char* name;
        std::string faces;
        bool adjust;
        std::vector<std::array<float, 3>> positions;
        std::array<float, 2> firstUv;
        std::array<float, 3> firstNormal;
    };
    // Loading negates y with or without adjusting, so corner 3, written as (1, 1, 0), is expected
    // at (1, -1, 0), and the normal (0, 1, 0) at (0, -1, 0). A face of n corners gives n - 2
    // triangles: four corners make six vertices, two corners make none. Adjusting reverses the
    // whole list, so 1 2 3 1 3 4 becomes 4 3 1 3 2 1. The -0 entries match 0 as well, since the
    // two compare equal.
    const Case cases[] = {
        {"a quad is the fan (1, 2, 3), (1, 3, 4)",
         "f 1/1/1 2/2/2 3/2/1 4/1/1\n",
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, -1, 0}, {0, 0, 0}, {1, -1, 0}, {0, -1, 0}},
         {0.25f, 0.5f},
         {0, 0, 1}},
        {"adjusted, the six corners come last first",
         "f 1/1/1 2/2/2 3/2/1 4/1/1\n",
         true,
         {{0, -1, -0}, {1, -1, -0}, {0, 0, -0}, {1, -1, -0}, {1, 0, -0}, {0, 0, -0}},
         {0.25f, 0.5f},
         {0, 0, -1}},
        {"an empty texture field reads (0, 0)",
         "f 1//2 2//2 3//2\n",
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, -1, 0}},
         {0, 0},
         {0, -1, 0}},
        {"fewer than three corners add nothing",
         "f 1//1 2//1\nf 1//1 2//1 3//1\n",
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, -1, 0}},
         {0, 0},
         {0, 0, 1}},
        {"CR LF ends lines, leading blanks and trailing text are skipped",
         "\t  f 1//1 2//1 3//1\r\n# f 4//1 4//1 4//1\r\n",
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, -1, 0}},
         {0, 0},
         {0, 0, 1}},
        {"a tab ends the tokens",
         "f 1//1 2//1 3//1\t4//1\n",
         false,
         {{0, 0, 0}, {1, 0, 0}, {1, -1, 0}},
         {0, 0},
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelFolder folder(Files{{"m.obj", kSquare + c.faces}});
        ModelBuffer model;
        folder.load(model, c.adjust);
        ASSERT_EQ(model.objects.size(), 1u);
        const Media::ModelObject& object = model.objects[0];
        EXPECT_EQ(positionsOf(object), c.positions);
        // The reversal moves the corner written first to the end of the list, so an adjusted load
        // is checked there.
        const ModelVertex& first = c.adjust ? object.vertices.back() : object.vertices.front();
        // Taking 1 - v undoes the turn that adjusting gave v, which lets both kinds of case state
        // the coordinate as it stands in the file.
        EXPECT_EQ((std::array<float, 2>{first.u, c.adjust ? 1.0f - first.v : first.v}), c.firstUv);
        EXPECT_EQ((std::array<float, 3>{first.nx, first.ny, first.nz}), c.firstNormal);
        // A vertex is eight floats, three for the position, two for the texture and three for the
        // normal, or 32 bytes. The quad's six vertices therefore count 192 bytes.
        EXPECT_EQ(model.vertexBytes, object.vertices.size() * 32u);
        EXPECT_EQ(object.scale, (std::array<float, 3>{100, 100, 100}));
    }
}

TEST(ModelFiles, NumbersAreReadInTheCLocaleUpToTheFirstStrangeCharacter) {
    // The first position tries an exponent, a plus sign with a stray letter behind the number, and
    // a fraction without a leading digit. It must read as 15, 2.25 and -0.5, with y negated
    // afterwards.
    const ModelFolder folder(
        Files{{"m.obj", "v 1.5e1 +2.25x -.5\nv 1 2 3\nv 0 0 0\nvn 0 0 1\nf 1//1 2//1 3//1\n"}});
    ModelBuffer model;
    folder.load(model, false);
    ASSERT_EQ(model.objects.size(), 1u);
    EXPECT_EQ(positionsOf(model.objects[0]),
              (std::vector<std::array<float, 3>>{{15, -2.25f, -0.5f}, {1, -2, 3}, {0, 0, 0}}));
    // The same model is loaded a second time on purpose. The new part has to take the place of the
    // old one, otherwise objects[0] would still show z as 3.
    folder.load(model, true);
    // Index 1 is the middle corner of the only triangle, which stays in place when the order is
    // reversed, so only the sign of its z differs from the first load.
    EXPECT_EQ(positionsOf(model.objects[0])[1], (std::array<float, 3>{1, -2, -3}));
}

// Groups, materials and their libraries, textures and the WARN of a texture that cannot be used.
TEST(ModelFiles, GroupsTakeTheirMaterials) {
    // What one loaded object must look like. Parts are compared by index, so their order is the
    // order in which the model file starts its groups.
    struct Part {
        std::array<float, 3> color;
        float alpha;
        std::string texture; // file name in the folder; empty for none
        size_t vertices;
    };
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // m.obj and its neighbours
        std::vector<Part> parts;
        std::vector<std::string> unavailable; // file names of the WARN lines
    };
    const std::string faces = "f 1//1 2//1 3//1\n";
    // A new group falls back to grey, 0.5 in each channel, until usemtl names a material. A usemtl
    // after faces starts a group too, even if no face follows, which gives the blue part with 0
    // vertices. Tr counts the other way from d: "Tr 0.25" is an alpha of 0.75, "d 0.25" is 0.25.
    // The option -o may carry a single number, so its values end where the next option or the file
    // name begins. "dir.png/inside" makes dir.png a folder, which has the right extension and
    // still cannot be a picture.
    const Case cases[] = {
        {"a g line after faces starts a grey group",
         {{"m.obj", kSquare + "mtllib m.mtl\nusemtl red\n" + faces + "g next\n" + faces + faces},
          {"m.mtl", "newmtl red\nKd 1 0 0\n"}},
         {{{1, 0, 0}, 1, "", 3}, {{0.5f, 0.5f, 0.5f}, 1, "", 6}},
         {}},
        {"g and usemtl before faces share one group; a group without faces is empty",
         {{"m.obj", kSquare + "mtllib m.mtl\ng a\nusemtl blue\n" + faces + "usemtl blue\n"},
          {"m.mtl", "# library\nnewmtl blue\r\nKd 0 0 1\r\n\tKa 1 1 1\nillum 2\n"}},
         {{{0, 0, 1}, 1, "", 3}, {{0, 0, 1}, 1, "", 0}},
         {}},
        {"d and Tr set the alpha; later libraries add materials",
         {{"m.obj", kSquare + "mtllib a.mtl\nmtllib b.mtl\nusemtl d\n" + faces + "usemtl tr\n" + faces},
          {"a.mtl", "newmtl d\nd 0.25\n"},
          {"b.mtl", "newmtl tr\nTr 0.25\nKd 0 1 0\n"}},
         {{{0.5f, 0.5f, 0.5f}, 0.25f, "", 3}, {{0, 1, 0}, 0.75f, "", 3}},
         {}},
        {"map options are skipped and a file name keeps its spaces",
         {{"m.obj", kSquare + "mtllib my lib.mtl\nusemtl s\n" + faces + "usemtl o\n" + faces},
          {"my lib.mtl", "newmtl s\nmap_Kd -s 1 1 1 a.png\nnewmtl o\nmap_Kd -o 0.5 -t 1 2 my tex.png\n"},
          {"a.png", "x"},
          {"my tex.png", "x"}},
         {{{0.5f, 0.5f, 0.5f}, 1, "a.png", 3}, {{0.5f, 0.5f, 0.5f}, 1, "my tex.png", 3}},
         {}},
        {"a missing map, a map of another kind and a folder draw the colour",
         {{"m.obj",
           kSquare + "mtllib m.mtl\nusemtl a\n" + faces + "usemtl b\n" + faces + "usemtl c\n" + faces},
          {"m.mtl",
           "newmtl a\nKd 1 0 0\nmap_Kd gone.png\nnewmtl b\nmap_Kd t.txt\nnewmtl c\nmap_Kd dir.png\n"},
          {"t.txt", "x"},
          {"dir.png/inside", "x"}},
         {{{1, 0, 0}, 1, "", 3}, {{0.5f, 0.5f, 0.5f}, 1, "", 3}, {{0.5f, 0.5f, 0.5f}, 1, "", 3}},
         {"gone.png", "t.txt", "dir.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelFolder folder(c.files);
        TestSupport::LogCapture log;
        ModelBuffer model;
        folder.load(model, false);
        // An ASSERT, because the loop below indexes the objects by the expected count.
        ASSERT_EQ(model.objects.size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i) {
            SCOPED_TRACE(i);
            const Media::ModelObject& object = model.objects[i];
            EXPECT_EQ(object.color, c.parts[i].color);
            EXPECT_EQ(object.alpha, c.parts[i].alpha);
            // The part holds the full path of the picture, not the name from the library. An
            // unusable map leaves it empty, and the part keeps its colour.
            EXPECT_EQ(object.texture,
                      c.parts[i].texture.empty() ? u"" : folder.folder.wide(c.parts[i].texture));
            EXPECT_EQ(object.vertices.size(), c.parts[i].vertices);
        }
        // The names are listed in the order the parts use them, and the comparison below depends
        // on that order. Cases without unavailable maps expect no warning at all.
        std::vector<std::string> warned;
        for (const std::string& name : c.unavailable)
            warned.push_back("Media::ModelLoaderObj::loadFromFile: map file not available : " +
                             (folder.folder.path() / name).string());
        EXPECT_EQ(log.of(System::Log::Type::Warn), warned);
        EXPECT_TRUE(log.of(System::Log::Type::Error).empty());
    }
}

// Models made on Windows name their files with backslashes, in any letter case and with blanks after
// the name; an entry whose name matches exactly is taken before one that differs in case.
TEST(ModelFiles, NamesWrittenOnWindowsFindTheirFiles) {
    struct Case {
        const char* name;
        std::string library; // the rest of the mtllib line
        std::string map;     // the rest of the map_Kd line
        // The .mtl entries are left empty here because the loop below writes their text, which
        // depends on the case's map name.
        Files files;         // besides m.obj; the library defines the material a
        std::string texture; // the file the part draws
    };
    const std::string material = "newmtl a\nKd 1 0 0\nmap_Kd ";
    // Map names are looked up from the model's folder, not the library's: with the library in
    // mats, "./t.png" still means the t.png beside m.obj. The last two cases need a file system
    // that tells letter case apart, since they put two such names into one folder. X.PNG matches
    // neither of its candidates exactly and takes X.png, which comes before x.png in byte order.
    const Case cases[] = {
        {"backslashes", "mats\\m.mtl", "tex\\t.png", {{"mats/m.mtl", ""}, {"tex/t.png", "x"}}, "tex/t.png"},
        {"another letter case",
         "MATS\\M.MTL",
         "Tex\\T.Png",
         {{"mats/m.mtl", ""}, {"tex/t.png", "x"}},
         "tex/t.png"},
        {"blanks after the names", "m.mtl \t ", "t.png  ", {{"m.mtl", ""}, {"t.png", "x"}}, "t.png"},
        {"a dot folder and doubled separators",
         ".\\mats\\\\m.mtl",
         "./t.png",
         {{"mats/m.mtl", ""}, {"t.png", "x"}},
         "t.png"},
        {"the exact name first", "m.mtl", "T.png", {{"m.mtl", ""}, {"T.png", "x"}, {"t.png", "x"}}, "T.png"},
        {"of names differing in case only, the first",
         "m.mtl",
         "X.PNG",
         {{"m.mtl", ""}, {"x.png", "x"}, {"X.png", "x"}},
         "X.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files = c.files;
        // The carriage return follows whatever blanks the case puts after the library name, so
        // both have to be dropped before the file is looked up.
        files["m.obj"] = kSquare + "mtllib " + c.library + "\r\nusemtl a\nf 1//1 2//1 3//1\n";
        // The bytes are changed in place, in the copy made for this case. The library's name
        // differs from case to case, so it is found by its ending.
        for (auto& [name, bytes] : files)
            if (name.ends_with(".mtl"))
                bytes = material + c.map + "\r\n";
        const ModelFolder folder(files);
        TestSupport::LogCapture log;
        ModelBuffer model;
        folder.load(model, false);
        ASSERT_EQ(model.objects.size(), 1u);
        EXPECT_EQ(model.objects[0].color, (std::array<float, 3>{1, 0, 0}));
        // The expected path uses the spelling found on disk, with forward slashes and without the
        // dot folder, even where the library wrote the name differently.
        EXPECT_EQ(model.objects[0].texture, folder.folder.wide(c.texture));
        EXPECT_TRUE(log.of(System::Log::Type::Warn).empty());
    }
}

// Names are read below the model's folder: a library through ".." fails the load even where the file
// exists, a picture through ".." is not drawn.
TEST(ModelFiles, NamesThatLeaveTheModelsFolderAreNotRead) {
    struct Case {
        const char* name;
        std::string library;
        std::string map;
        // Doubles as the expected outcome: without a value the load must fail, with one it must
        // succeed and leave the part without a texture.
        std::optional<std::string> warned; // the unavailable map as the WARN line names it
    };
    const Case cases[] = {
        {"a library through ..", "../m.mtl", "t.png", std::nullopt},
        {"a library through ..\\", "..\\m.mtl", "t.png", std::nullopt},
        {"a library through a folder and back out", "sub\\..\\..\\m.mtl", "t.png", std::nullopt},
        {"a picture through ..", "in.mtl", "../t.png", "../t.png"},
        {"a picture through ..\\", "in.mtl", "..\\t.png", "..\\t.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string library = "newmtl a\nmap_Kd " + c.map + "\n";
        // The model sits one folder down, so ".." leads to the outer m.mtl and t.png. Both exist
        // and would be usable, which means a case can only pass because the name was refused, not
        // because nothing was there.
        const ModelFolder folder(
            Files{{"sub/m.obj", kSquare + "mtllib " + c.library + "\nusemtl a\nf 1//1 2//1 3//1\n"},
                  {"sub/in.mtl", library},
                  {"sub/t.png", "x"},
                  {"m.mtl", library},
                  {"t.png", "x"}});
        TestSupport::LogCapture log;
        const std::shared_ptr<ModelBuffer> model =
            ModelFolder::loader().loadModelFile(folder.folder.wide("sub/m.obj"), false);
        if (!c.warned) {
            EXPECT_EQ(model, nullptr);
            EXPECT_EQ(log.of(System::Log::Type::Error),
                      std::vector<std::string>{
                          "Exception: mtllib file read failed in Media::ModelLoaderObj::parseMaterial()"});
            continue;
        }
        // A picture only decides how a part is drawn, so losing it costs a warning. A library
        // defines the materials the faces need, so refusing one ends the load.
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->objects[0].texture.empty());
        // The warning repeats the name as the library wrote it, so a backslash stays a backslash
        // here although lookup treats it as a separator.
        EXPECT_EQ(log.of(System::Log::Type::Warn),
                  std::vector<std::string>{"Media::ModelLoaderObj::loadFromFile: map file not available : " +
                                           (folder.folder.path() / "sub").string() + "/" + *c.warned});
    }
}

// What a model costs while it is read is many times its text: model and library files are read up to
// 128 MB, and models up to 2^24 face corners.
TEST(ModelFiles, FilesAndFacesBeyondTheBoundsFailTheLoad) {
    const ModelFolder folder(Files{{"big.mtl", ""}, {"big.obj", ""}});
    // Growing an empty file fills it with zero bytes, so no text of that size has to be built. The
    // size is 134217729 bytes, one more than the bound.
    for (const char* name : {"big.obj", "big.mtl"})
        std::filesystem::resize_file(folder.folder.path() / name, (uint64_t(128) << 20) + 1);
    // A fan of 2^24 / 3 + 2 corners is just over the bound.
    std::string fan = kSquare + "f";
    // The division gives 5592405, so the loop writes 5592408 corners. They make 5592406 triangles
    // and 16777218 face corners, two over 2^24; one corner fewer would give 16777215 and fit. At
    // five characters a corner the text is about 28 million bytes, well below the file bound, so
    // the corner bound is the one that stops it.
    for (size_t i = 0; i < (size_t(1) << 24) / 3 + 3; ++i)
        fan += " 1//1";
    struct Case {
        const char* name;
        std::string model; // the file loaded
        std::string text;  // what m.obj holds
        std::string logged;
    };
    const Case cases[] = {
        {"a model file over 128 MB", "big.obj", "",
         "obj file read failed in Media::ModelLoaderObj::loadFromFile()"},
        {"a library over 128 MB", "m.obj", kSquare + "mtllib big.mtl\nf 1//1 2//1 3//1\n",
         "mtllib file read failed in Media::ModelLoaderObj::parseMaterial()"},
        {"a fan over 2^24 corners", "m.obj", fan + "\n",
         "obj file read failed in Media::ModelLoaderObj::loadFromFile() [more than 16777216 face corners]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the m.obj of the case before, while the two big files stay. The first case
        // loads big.obj and never looks at this one.
        folder.folder.writeFile("m.obj", c.text);
        TestSupport::LogCapture log;
        EXPECT_EQ(ModelFolder::loader().loadModelFile(folder.folder.wide(c.model), false), nullptr);
        EXPECT_EQ(log.of(System::Log::Type::Error), std::vector<std::string>{"Exception: " + c.logged});
    }
}

// A library named again is read once; its lines are repeated as if it were read again, so what it sets wins
// over libraries named in between, and lines before its first newmtl go to the material current then.
TEST(ModelFiles, ALibraryNamedAgainIsReadOnce) {
    struct Part {
        std::array<float, 3> color;
        float alpha;
        std::string texture;
    };
    struct Case {
        const char* name;
        // Every case names b.mtl at least once, because only that library defines y, which the
        // second face uses.
        std::string libraries; // the model's mtllib lines
        std::vector<Part> parts;
        size_t reads;
    };
    const std::string faces = "usemtl x\nf 1//1 2//1 3//1\nusemtl y\nf 1//1 2//1 3//1\n";
    // a.mtl and b.mtl both set colour, alpha and map of x, so the part shows which of them came
    // last. c.mtl has no newmtl and changes whatever material is current: x after a.mtl, y after
    // b.mtl.
    const Files libraries{
        {"a.mtl", "newmtl x\nKd 1 0 0\nd 0.5\nmap_Kd t.png\n"},
        {"b.mtl", "newmtl x\nKd 0 1 0\nTr 0.5\nmap_Kd u.png\nnewmtl y\n"},
        {"c.mtl", "Kd 0 0 1\n"},
        {"t.png", "x"},
        {"u.png", "x"},
    };
    const Part grey{{0.5f, 0.5f, 0.5f}, 1, ""};
    const Part a{{1, 0, 0}, 0.5f, "t.png"};
    const Part b{{0, 1, 0}, 0.5f, "u.png"};
    const Part blueA{{0, 0, 1}, 0.5f, "t.png"};
    const Part blue{{0, 0, 1}, 1, ""};
    // In the fourth case c.mtl first turns x blue, then b.mtl sets x to its own values and leaves
    // y current, so the repeated c.mtl turns y blue: x ends as b and y as blue, from three reads.
    // In the last case the repeated a.mtl has to make x current again; if it did not, c.mtl would
    // colour y instead of x.
    const Case cases[] = {
        {"one library named twice", "mtllib b.mtl\nmtllib b.mtl\n", {b, grey}, 1},
        {"named again after another: its material wins",
         "mtllib a.mtl\nmtllib b.mtl\nmtllib a.mtl\n",
         {a, grey},
         2},
        {"named again before another: the other wins",
         "mtllib a.mtl\nmtllib a.mtl\nmtllib b.mtl\n",
         {b, grey},
         2},
        {"lines before newmtl go to the current material each time",
         "mtllib a.mtl\nmtllib c.mtl\nmtllib b.mtl\nmtllib c.mtl\n",
         {b, blue},
         3},
        {"a library between the two namings of another",
         "mtllib b.mtl\nmtllib a.mtl\nmtllib c.mtl\nmtllib a.mtl\n",
         {a, grey},
         3},
        {"the current material is the repeated library's last",
         "mtllib b.mtl\nmtllib a.mtl\nmtllib b.mtl\nmtllib a.mtl\nmtllib c.mtl\n",
         {blueA, grey},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files = libraries;
        files["m.obj"] = kSquare + c.libraries + faces;
        const ModelFolder folder(files);
        // Kept in a variable, unlike in the other tests, because the count of reads is asked from
        // the same loader after the load.
        ModelLoaderObj loader = ModelFolder::loader();
        ModelBuffer model;
        loader.loadFromFile(model, folder.folder.wide("m.obj"), false);
        // Counts library files read, not mtllib lines: the last case has five lines and three
        // reads.
        EXPECT_EQ(loader.libraryReads(), c.reads);
        ASSERT_EQ(model.objects.size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i) {
            SCOPED_TRACE(i);
            const Media::ModelObject& object = model.objects[i];
            EXPECT_EQ(object.color, c.parts[i].color);
            EXPECT_EQ(object.alpha, c.parts[i].alpha);
            EXPECT_EQ(object.texture,
                      c.parts[i].texture.empty() ? u"" : folder.folder.wide(c.parts[i].texture));
        }
    }
}

// Every fault fails the whole load. The system's errors carry their place and, for indices, the note, and
// write one ERROR line; a bad number or an undefined material fails as a standard conversion or lookup.
TEST(ModelFiles, EveryFaultFailsTheWholeLoad) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        // Without a value the case still has to throw, but loadFromFile must not write an ERROR
        // line for it.
        std::optional<std::string> logged; // the ERROR line's message; none for a standard failure
    };
    const std::string face = "f 1//1 2//1 3//1\n";
    const std::string lib = kSquare + "mtllib m.mtl\nusemtl a\n" + face;
    // Indices in the file start at 1 and the note in brackets is the index less one, so position 5
    // of four is reported as 4, 0 as -1, and -1 as -2, for counting back from the end is not
    // supported. 2^40 is tried because its low 32 bits are all zero, so a narrower integer would
    // report -1. The smallest 64-bit number can be read, but taking one from it would overflow, so
    // it has to fail before that step.
    const Case cases[] = {
        {"no file", {}, "obj file read failed in Media::ModelLoaderObj::loadFromFile()"},
        {"no faces", {{"m.obj", kSquare}}, "no model object in Media::ModelLoaderObj::loadFromFile()"},
        {"a missing library",
         {{"m.obj", kSquare + "mtllib gone.mtl\n" + face}},
         "mtllib file read failed in Media::ModelLoaderObj::parseMaterial()"},
        {"a folder as library",
         {{"m.obj", kSquare + "mtllib sub\n" + face}, {"sub/x", ""}},
         "mtllib file read failed in Media::ModelLoaderObj::parseMaterial()"},
        {"newmtl without a name",
         {{"m.obj", lib}, {"m.mtl", "newmtl\n"}},
         "invalid newmtl params in Media::ModelLoaderObj::parseMaterialNew()"},
        {"Kd with two values",
         {{"m.obj", lib}, {"m.mtl", "newmtl a\nKd 1 1\n"}},
         "invalid Kd params in Media::ModelLoaderObj::parseMaterialK()"},
        {"Kd before newmtl",
         {{"m.obj", lib}, {"m.mtl", "Kd 1 1 1\nnewmtl a\n"}},
         "invalid material in Media::ModelLoaderObj::getCurrentMaterial()"},
        {"d before newmtl",
         {{"m.obj", lib}, {"m.mtl", "d 0.5\n"}},
         "invalid material in Media::ModelLoaderObj::getCurrentMaterial()"},
        {"Tr before newmtl",
         {{"m.obj", lib}, {"m.mtl", "Tr 0.5\n"}},
         "invalid material in Media::ModelLoaderObj::getCurrentMaterial()"},
        {"map_Kd before newmtl",
         {{"m.obj", lib}, {"m.mtl", "map_Kd a.png\n"}},
         "invalid material in Media::ModelLoaderObj::getCurrentMaterial()"},
        {"an unknown map option",
         {{"m.obj", lib}, {"m.mtl", "newmtl a\nmap_Kd -bm 1 a.png\n"}},
         "invalid map option in Media::ModelLoaderObj::parseMaterialMapOption()"},
        {"a position past the end",
         {{"m.obj", kSquare + "f 1//1 2//1 5//1\n"}},
         "invalid vertex index in Media::ModelLoaderObj::loadFromFile() [4]"},
        {"a relative position",
         {{"m.obj", kSquare + "f 1//1 2//1 -1//1\n"}},
         "invalid vertex index in Media::ModelLoaderObj::loadFromFile() [-2]"},
        {"a position of 2^40 stays that big",
         {{"m.obj", kSquare + "f 1//1 2//1 1099511627776//1\n"}},
         "invalid vertex index in Media::ModelLoaderObj::loadFromFile() [1099511627775]"},
        {"a texture coordinate past the end",
         {{"m.obj", kSquare + "f 1/3/1 2/1/1 3/1/1\n"}},
         "invalid texture index in Media::ModelLoaderObj::loadFromFile() [2]"},
        {"a normal past the end",
         {{"m.obj", kSquare + "f 1//1 2//3 3//1\n"}},
         "invalid normal index in Media::ModelLoaderObj::loadFromFile() [2]"},
        {"a normal of 0",
         {{"m.obj", kSquare + "f 1//0 2//1 3//1\n"}},
         "invalid normal index in Media::ModelLoaderObj::loadFromFile() [-1]"},
        {"a bad index in the second group",
         {{"m.obj", kSquare + face + "g b\nf 1//1 2//1 9//1\n"}},
         "invalid vertex index in Media::ModelLoaderObj::loadFromFile() [8]"},
        {"nan", {{"m.obj", kSquare + "v nan 0 0\n" + face}}, std::nullopt},
        {"inf", {{"m.obj", kSquare + "vt 0 -inf\n" + face}}, std::nullopt},
        {"a float out of range", {{"m.obj", kSquare + "vn 0 1e39 0\n" + face}}, std::nullopt},
        {"a word as number", {{"m.obj", kSquare + "v x 0 0\n" + face}}, std::nullopt},
        {"a comma as decimal point is the end of the number, then a word",
         {{"m.obj", kSquare + "v 0 ,5 0\n" + face}},
         std::nullopt},
        {"a face without normals", {{"m.obj", kSquare + "f 1 2 3\n"}}, std::nullopt},
        {"a face with an empty normal", {{"m.obj", kSquare + "f 1/1/ 2/1/1 3/1/1\n"}}, std::nullopt},
        {"a face with an empty position", {{"m.obj", kSquare + "f /1/1 2/1/1 3/1/1\n"}}, std::nullopt},
        {"an index beyond 64 bits",
         {{"m.obj", kSquare + "f 1//1 2//1 99999999999999999999//1\n"}},
         std::nullopt},
        {"the smallest 64-bit index",
         {{"m.obj", kSquare + "f 1//1 2//1 -9223372036854775808//1\n"}},
         std::nullopt},
        {"a material no library defines", {{"m.obj", lib}, {"m.mtl", "newmtl b\n"}}, std::nullopt},
        {"a material without any library", {{"m.obj", kSquare + "usemtl a\n" + face}}, std::nullopt},
        {"a bad d value", {{"m.obj", lib}, {"m.mtl", "newmtl a\nd half\n"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelFolder folder(c.files);
        TestSupport::LogCapture log;
        ModelBuffer model;
        try {
            folder.load(model, false);
            ADD_FAILURE() << "the load went through";
        } catch (const std::exception& error) {
            // The exception text is only searched for the part before " in ", such as "invalid
            // vertex index"; the place and the note are checked in the log line. For standard
            // failures it is enough that something derived from std::exception was thrown.
            if (c.logged) {
                const std::string text = error.what();
                EXPECT_NE(text.find(c.logged->substr(0, c.logged->find(" in "))), std::string::npos) << text;
            }
        }
        // Holds even for the bad index in the second group: the first group was complete by then
        // and still must not appear in the model.
        EXPECT_TRUE(model.objects.empty());
        // Checked before loadModelFile runs below, so the line counted here comes from
        // loadFromFile alone.
        EXPECT_EQ(log.of(System::Log::Type::Error), c.logged
                                                        ? std::vector<std::string>{"Exception: " + *c.logged}
                                                        : std::vector<std::string>{});
        // The same fault seen through the other entry point, which turns standard exceptions into
        // a null pointer too and lets none escape.
        EXPECT_EQ(ModelFolder::loader().loadModelFile(folder.folder.wide("m.obj"), false), nullptr);
    }
}

// A FIFO would hold an open for reading until some writer came; the reader refuses it instead.
TEST(ModelFiles, PipesAreRefusedWithoutWaiting) {
    const ModelFolder folder(Files{});
    const std::string base = folder.folder.path().string();
    // The pipes have the names and extensions of a model, a library and a picture, so each kind of
    // file is tried. Nothing ever writes to them; a reader that waited would hang the test rather
    // than fail it.
    ASSERT_EQ(::mkfifo((base + "/p.obj").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((base + "/p.mtl").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((base + "/p.png").c_str(), 0600), 0);
    folder.folder.writeFile("m.obj", kSquare + "mtllib p.mtl\nf 1//1 2//1 3//1\n");
    folder.folder.writeFile("t.obj", kSquare + "mtllib t.mtl\nusemtl a\nf 1//1 2//1 3//1\n");
    folder.folder.writeFile("t.mtl", "newmtl a\nmap_Kd p.png\n");
    TestSupport::LogCapture log;
    EXPECT_EQ(ModelFolder::loader().loadModelFile(folder.folder.wide("p.obj"), false), nullptr);
    EXPECT_EQ(ModelFolder::loader().loadModelFile(folder.folder.wide("m.obj"), false), nullptr);
    const std::shared_ptr<ModelBuffer> textured =
        ModelFolder::loader().loadModelFile(folder.folder.wide("t.obj"), false);
    // A pipe in place of a picture is treated like a missing map: the load succeeds and the part
    // has no texture. For that reason the list below holds errors for p.obj and m.obj only.
    ASSERT_NE(textured, nullptr);
    EXPECT_TRUE(textured->objects[0].texture.empty());
    EXPECT_EQ(log.of(System::Log::Type::Error),
              (std::vector<std::string>{
                  "Exception: obj file read failed in Media::ModelLoaderObj::loadFromFile()",
                  "Exception: mtllib file read failed in Media::ModelLoaderObj::parseMaterial()"}));
}

// A library name of sixty thousand parts is looked up part by part, each once: through a folder that
// leads back to itself at every part, and through parts that are missing. Neither path can be opened.
TEST(ModelFiles, ANameOfManyPartsIsLookedUpInOnePass) {
    const ModelFolder folder(Files{{"m.mtl", "newmtl a\n"}});
    // The target is relative to the folder that holds the link, so "loop" is that folder itself,
    // and "loop/loop/m.mtl" names the same file as "m.mtl".
    std::filesystem::create_directory_symlink(".", folder.folder.path() / "loop");
    for (const std::string part : {"loop/", "gone/"}) {
        SCOPED_TRACE(part);
        std::string name;
        // Both parts are five characters long, so the name grows to 300000 characters, far past
        // the 4096 bytes Linux accepts for a path. Looking up each part again from the start would
        // take some 1.8 billion steps instead of sixty thousand, and the test would seem to hang.
        for (int i = 0; i < 60000; ++i)
            name += part;
        folder.folder.writeFile("m.obj", kSquare + "mtllib " + name + "m.mtl\nusemtl a\nf 1//1 2//1 3//1\n");
        TestSupport::LogCapture log;
        EXPECT_EQ(ModelFolder::loader().loadModelFile(folder.folder.wide("m.obj"), false), nullptr);
        EXPECT_EQ(log.of(System::Log::Type::Error),
                  std::vector<std::string>{
                      "Exception: mtllib file read failed in Media::ModelLoaderObj::parseMaterial()"});
    }
}

TEST(ModelFiles, APartBecomesAColouredOrATexturedTriangleList) {
    Media::ModelObject part;
    part.color = {0.25f, 0.5f, 0.75f};
    part.alpha = 0.5f;
    part.vertices = {{1, 2, 3, 0.25f, 0.75f, 0, 0, 1}, {4, 5, 6, 1, 0, 0, 1, 0}, {7, 8, 9, 0, 1, 1, 0, 0}};
    // The argument chooses between the textured and the coloured list. The cast gives null for any
    // other type, so the assertion after it checks which kind was made.
    const auto colored =
        std::dynamic_pointer_cast<Media::VertexListTrianglePosColorNorm>(part.makeVertexList(false));
    ASSERT_NE(colored, nullptr);
    ASSERT_EQ(colored->vertices.size(), 3u);
    const Media::XYZ_COL_NORM& c = colored->vertices[0];
    // The part's one colour and alpha are copied into its vertices. Positions and normals pass
    // unchanged, because signs and order were settled when the file was loaded.
    EXPECT_EQ((std::array<float, 10>{c.x, c.y, c.z, c.nx, c.ny, c.nz, c.r, c.g, c.b, c.a}),
              (std::array<float, 10>{1, 2, 3, 0, 0, 1, 0.25f, 0.5f, 0.75f, 0.5f}));
    const auto textured =
        std::dynamic_pointer_cast<Media::VertexListTrianglePosUvNorm>(part.makeVertexList(true));
    ASSERT_NE(textured, nullptr);
    ASSERT_EQ(textured->vertices.size(), 3u);
    const Media::XYZ_UV_NORM& t = textured->vertices[0];
    // The textured vertex has an alpha of 1 although the part's is 0.5; the part's own alpha does
    // not enter this list.
    EXPECT_EQ((std::array<float, 10>{t.x, t.y, t.z, t.nx, t.ny, t.nz, t.u, t.v, t.alpha, t.reserved}),
              (std::array<float, 10>{1, 2, 3, 0, 0, 1, 0.25f, 0.75f, 1, 0}));
}

TEST(ModelFiles, ALoadedPartCarriesTheListsItDrawsWith) {
    // a.png holds a single letter and is no real picture, yet the part gets its textured list:
    // loading a model looks at the file's name and kind, not at its content.
    const ModelFolder folder(Files{
        {"m.obj",
         kSquare + "mtllib m.mtl\nusemtl plain\nf 1//1 2//1 3//1\nusemtl mapped\nf 1//1 2//1 3//1 4//1\n"},
        {"m.mtl", "newmtl plain\nKd 1 0 0\nnewmtl mapped\nmap_Kd a.png\n"},
        {"a.png", "x"}});
    ModelBuffer model;
    folder.load(model, false);
    ASSERT_EQ(model.objects.size(), 2u);
    const Media::ModelObject& plain = model.objects[0];
    const Media::ModelObject& mapped = model.objects[1];
    // The mapped part carries both lists, so drawing can fall back to the colour without building
    // anything. Its face has four corners, hence two triangles and six vertices in each list.
    ASSERT_TRUE(plain.coloredList && mapped.coloredList && mapped.texturedList);
    EXPECT_FALSE(plain.texturedList) << "a part without a texture never draws textured";
    EXPECT_EQ(plain.coloredList->size(), 3u);
    EXPECT_EQ(mapped.coloredList->size(), 6u) << "a texture that does not load draws the colour";
    EXPECT_EQ(mapped.texturedList->size(), 6u);
}

} // namespace

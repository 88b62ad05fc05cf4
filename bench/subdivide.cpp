// Writes a 1-to-4 midpoint subdivision of an OBJ mesh, so that the unwrap benchmark can run the development
// meshes at four times their size with the same shapes. Positions only (texture coordinates and normals are
// dropped): a triangle becomes four through its edge midpoints, a quad four quads through its edge midpoints
// and its centre, a larger polygon is first split into a fan of triangles.
//
//   subdivide IN.obj OUT.obj [LEVELS]   LEVELS (default 1) subdivisions in a row, each 4x the faces
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Point {
    double x, y, z;
};

struct Mesh {
    std::vector<Point> points;
    std::vector<std::vector<int>> faces;
};

// A face corner "7", "7/3", "7//2" or "-1": its position index, 0-based; -1 when unreadable.
int readCorner(const char* text, int numPoints) {
    char* end = nullptr;
    const long i = std::strtol(text, &end, 10);
    if (end == text || i == 0)
        return -1;
    const long index = i > 0 ? i - 1 : numPoints + i;
    return index >= 0 && index < numPoints ? int(index) : -1;
}

bool readObj(Mesh& mesh, const char* path) {
    FILE* file = std::fopen(path, "r");
    if (!file) {
        std::fprintf(stderr, "*** ERROR: subdivide, cannot read %s ***\n", path);
        return false;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), file)) {
        if (line[0] == 'v' && line[1] == ' ') {
            Point p = {0, 0, 0};
            if (std::sscanf(line + 2, "%lf %lf %lf", &p.x, &p.y, &p.z) == 3)
                mesh.points.push_back(p);
        } else if (line[0] == 'f' && line[1] == ' ') {
            std::vector<int> face;
            for (char* token = std::strtok(line + 2, " \t\r\n"); token; token = std::strtok(nullptr, " \t\r\n")) {
                const int corner = readCorner(token, int(mesh.points.size()));
                if (corner < 0) {
                    face.clear();
                    break;
                }
                face.push_back(corner);
            }
            if (face.size() >= 3)
                mesh.faces.push_back(face);
        }
    }
    std::fclose(file);
    return !mesh.faces.empty();
}

class Subdivider {
public:
    explicit Subdivider(const Mesh& in) : m_in(in) { m_out.points = in.points; }

    Mesh run() {
        for (const std::vector<int>& face : m_in.faces) {
            if (face.size() == 4) {
                splitQuad(face);
                continue;
            }
            for (size_t k = 1; k + 1 < face.size(); k++)
                splitTriangle(face[0], face[k], face[k + 1]);
        }
        return m_out;
    }

private:
    // Neighbouring faces share the midpoint of their common edge, so the result stays connected.
    int midpoint(int a, int b) {
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        const auto found = m_midpoints.find(key);
        if (found != m_midpoints.end())
            return found->second;
        const Point& p = m_in.points[a];
        const Point& q = m_in.points[b];
        m_out.points.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
        const int index = int(m_out.points.size()) - 1;
        m_midpoints[key] = index;
        return index;
    }

    void splitTriangle(int a, int b, int c) {
        const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        m_out.faces.push_back({a, ab, ca});
        m_out.faces.push_back({ab, b, bc});
        m_out.faces.push_back({ca, bc, c});
        m_out.faces.push_back({ab, bc, ca});
    }

    void splitQuad(const std::vector<int>& f) {
        Point centre = {0, 0, 0};
        for (int i : f) {
            centre.x += m_in.points[i].x / 4;
            centre.y += m_in.points[i].y / 4;
            centre.z += m_in.points[i].z / 4;
        }
        m_out.points.push_back(centre);
        const int c = int(m_out.points.size()) - 1;
        int mid[4];
        for (int k = 0; k < 4; k++)
            mid[k] = midpoint(f[k], f[(k + 1) % 4]);
        for (int k = 0; k < 4; k++)
            m_out.faces.push_back({f[k], mid[k], c, mid[(k + 3) % 4]});
    }

    const Mesh& m_in;
    Mesh m_out;
    std::map<std::pair<int, int>, int> m_midpoints;
};

bool writeObj(const Mesh& mesh, const char* path) {
    const std::string partial = std::string(path) + ".part";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "*** ERROR: subdivide, cannot write %s ***\n", path);
        return false;
    }
    for (const Point& p : mesh.points)
        std::fprintf(file, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
    for (const std::vector<int>& face : mesh.faces) {
        std::fputc('f', file);
        for (int i : face)
            std::fprintf(file, " %d", i + 1);
        std::fputc('\n', file);
    }
    // The file appears under its name only when complete.
    const bool ok = std::fclose(file) == 0 && std::rename(partial.c_str(), path) == 0;
    if (!ok) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "*** ERROR: subdivide, cannot write %s ***\n", path);
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: subdivide IN.obj OUT.obj [LEVELS]\n");
        return 2;
    }
    const int levels = argc == 4 ? std::atoi(argv[3]) : 1;
    if (levels < 1 || levels > 6) {
        std::fprintf(stderr, "*** ERROR: subdivide, levels must be 1 to 6 ***\n");
        return 2;
    }
    Mesh mesh;
    if (!readObj(mesh, argv[1]))
        return 1;
    for (int level = 0; level < levels; level++)
        mesh = Subdivider(mesh).run();
    if (!writeObj(mesh, argv[2]))
        return 1;
    std::printf("%s: %zu points, %zu faces\n", argv[2], mesh.points.size(), mesh.faces.size());
    return 0;
}
